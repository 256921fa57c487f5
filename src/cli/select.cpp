#include "cli/select.h"

#include <algorithm>

#include "base/text.h"
#include "cli/suggest.h"

namespace quillet::cli {
namespace {

// Whether the option named by a word (long name or letter) takes the next word as a value.
bool takesValue(const Option* option) {
  return option == nullptr || option->kind() != OptionKind::kBoolean;
}

}  // namespace

std::vector<std::string> NonOptionWords(const Command& command,
                                        const std::vector<std::string>& words) {
  OptionSet options = OptionSetFor(command);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
    if (word.empty()) continue;
    if (word[0] != '-') {
      out.push_back(word);
      continue;
    }
    bool has_equals = word.find('=') != std::string::npos;
    if (word.size() > 2 && word[1] == '-' && !has_equals) {
      if (takesValue(options.Find(std::string_view(word).substr(2)))) ++i;
    } else if (word.size() == 2 && word[1] != '-' && word[1] != '=') {
      if (takesValue(options.FindLetter(static_cast<unsigned char>(word[1])))) ++i;
    }
  }
  return out;
}

base::Result<Selection> Select(Command& root, std::vector<std::string> words) {
  Command* current = &root;
  while (true) {
    std::vector<std::string> names = NonOptionWords(*current, words);
    Command* next = names.empty() ? nullptr : FindSubcommand(*current, names.front());
    if (next == nullptr) {
      if (current->parent == nullptr && !current->subcommands.empty() && !names.empty()) {
        return base::Status::Error("unknown command " + base::Quote(names.front()) + " for " +
                                   base::Quote(CommandPath(*current)) +
                                   SuggestionText(*current, names.front()));
      }
      return Selection{current, std::move(words)};
    }
    words.erase(std::find(words.begin(), words.end(), names.front()));
    current = next;
  }
}

}  // namespace quillet::cli
