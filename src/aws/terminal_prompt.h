// Asking the operator for a line on the controlling terminal (the MFA code of an assumed
// role). The terminal is opened directly, so standard input and output may be redirected.
#pragma once

#include <string>

#include "base/result.h"

namespace quillet::aws {

// Writes `prompt` to the terminal `device` and reads one line from it, giving the line
// without its end. Fails with a message naming the device when there is no terminal or the
// line cannot be read (end of input before a line end is such a failure).
base::Result<std::string> AskTerminal(const std::string& prompt,
                                      const std::string& device = "/dev/tty");

}  // namespace quillet::aws
