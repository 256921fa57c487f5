// quillet: searches and changes the contacts of the organisation's AWS accounts.
#include "base/platform.h"
#include "base/signals.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  quillet::base::IgnoreBrokenPipe();
  quillet::base::FixLargeAllocationThreshold();
  return quillet::cmd::Execute(argc, argv);
}
