// Shell completion: the candidates for the word being typed on a command line, and the
// answer of the hidden request command that the completion scripts run.
//
// The exchange. A script runs
//     <program> __complete <words typed after the program name...> <current word>
// (`__completeNoDesc` instead of `__complete` when descriptions are off). The current word is
// the part of the word under the cursor that lies before the cursor; it is an empty argument
// when the cursor follows a blank. The answer on standard output is one candidate per line,
// optionally followed by a tab and a one-line description, and then a last line ":" with the
// directive, a decimal sum of these bits:
//     1  no space after the inserted candidate;
//     2  no file names, even when there is no candidate;
//     4  the current word is a file name: the shell completes it (no candidates are given).
// Without 2 or 4, a script offers file names when there is no candidate (the shells' default).
// Every candidate begins with the current word. Nothing else is written, on either stream.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "cli/command.h"

namespace quillet::cli {

inline constexpr int kNoSpace = 1;
inline constexpr int kNoFileCompletion = 2;
inline constexpr int kFileCompletion = 4;

struct Candidate {
  std::string word;
  std::string description;  // may be empty
};

struct Completion {
  std::vector<Candidate> candidates;
  int directive = kNoFileCompletion;
};

// The completion of the last of `args` (the current word) after the words before it, in the
// tree of `root`: subcommand names, option names when the word begins with "-", the
// command names below the help command, or nothing and a directive while an option waits
// for its value. Adds the help option to the command the words select.
Completion Complete(Command& root, const std::vector<std::string>& args);

// The answer text of the exchange; descriptions are left out when asked.
std::string CompletionAnswer(const Completion& completion, bool with_descriptions);

// The request command's responder (a CompletionResponder): answers `request.args`, words
// after the request command's name, in the tree that holds the request command.
base::Status AnswerCompletionRequest(Invocation& request, bool with_descriptions);

}  // namespace quillet::cli
