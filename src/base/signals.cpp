/*
 * Sets SIGPIPE's disposition for the whole process, not just the calling thread.
 */
#include "base/signals.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace quillet::base {

void IgnoreBrokenPipe() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace quillet::base
