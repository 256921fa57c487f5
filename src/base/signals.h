// Signal dispositions the program sets at start.
// Standard output may be a pipe whose reader goes away (`quillet ... | head`): the write must
// then fail with an error that the program reports, rather than kill it with SIGPIPE.
#pragma once

namespace quillet::base {

// Makes writes to a closed pipe or socket fail with EPIPE instead of raising SIGPIPE. Programs
// the process starts get the default disposition back (see credential_process). Does nothing
// on Windows, which has no such signal.
void IgnoreBrokenPipe();

}  // namespace quillet::base
