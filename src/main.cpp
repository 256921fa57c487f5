// quillet: searches and changes the contacts of the organisation's AWS accounts.
#include "base/platform.h"
#include "base/system.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  quillet::base::IgnoreBrokenPipe();
  quillet::base::FixLargeAllocationThreshold();
  quillet::base::ProgramArguments arguments(argc, argv);
  return quillet::cmd::Execute(arguments.count(), arguments.values(), quillet::base::RealSystem());
}
