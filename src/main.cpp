// quillet: searches and changes the contacts of the organisation's AWS accounts.
#include "cmd/root.h"

int main(int argc, char** argv) { quillet::cmd::Execute(argc, argv); }
