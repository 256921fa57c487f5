// Running a command line against a program: built-in commands, selection, option parsing,
// help, initialisers, positional-word rule and action, with the two error report forms.
// Nothing here ends the process: the caller writes the outcome and takes the exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/command.h"

namespace quillet::cli {

struct Outcome {
  std::string out;     // for standard output, written first
  std::string err;     // for standard error
  base::Status error;  // not ok: the run failed; the caller takes the error exit with it,
                       // which writes nothing when the error EndsQuietly
};

// Whether a failure ends the run with nothing more written: it has been told already
// (kReported), or standard output has no reader left to tell (kOutputClosed).
bool EndsQuietly(const base::Status& error);

// "Error: <message>\n", the line of an error report and of the error exit.
std::string ErrorLine(std::string_view message);

// Runs `words` (the process arguments without the program name). Adds the help and
// completion commands, and the completion request command when the words select it.
// Selection failure: err holds the "Error:" line and "Run '<root> --help' for usage.\n".
// A parse error, refused positional word or failed action: err holds the "Error:" line,
// the command's usage text and an empty line. An initialiser's error only sets `error`, as
// does an action's error that EndsQuietly, whose texts in out and err are dropped.
Outcome Execute(Program& program, const std::vector<std::string>& words);

}  // namespace quillet::cli
