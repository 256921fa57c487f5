#include "cli/complete.h"

#include <algorithm>
#include <string_view>

#include "base/utf8.h"
#include "cli/select.h"

namespace quillet::cli {
namespace {

// What the words of the selected command leave for the word being completed.
struct WordsRead {
  const Option* awaiting = nullptr;  // the option whose value the current word is
  bool options_ended = false;        // "--" was met: the current word is positional
  std::vector<std::string> given;    // long names of the options met
};

// "--name" or "--name=value": marks the option given; returns it when it takes the next word.
const Option* readLong(const OptionSet& options, std::string_view word, WordsRead& read) {
  std::string_view rest = word.substr(2);
  std::size_t equals = rest.find('=');
  const Option* option = options.Find(rest.substr(0, equals));
  if (option == nullptr) return nullptr;
  read.given.push_back(option->name);
  bool takes_next = equals == std::string_view::npos && option->kind() != OptionKind::kBoolean;
  return takes_next ? option : nullptr;
}

// "-abc": marks each letter's option given, as the parser reads them; returns the option of
// the last letter when it takes the next word.
const Option* readLetters(const OptionSet& options, std::string_view word, WordsRead& read) {
  std::string_view rest = word.substr(1);
  while (!rest.empty()) {
    base::Utf8Char c = base::DecodeUtf8(rest);
    rest.remove_prefix(c.width);
    const Option* option = c.valid ? options.FindLetter(c.code_point) : nullptr;
    if (option == nullptr) return nullptr;
    read.given.push_back(option->name);
    if (rest.size() >= 2 && rest[0] == '=') return nullptr;
    if (option->kind() == OptionKind::kBoolean) continue;
    return rest.empty() ? option : nullptr;
  }
  return nullptr;
}

// Reads the words like the option parser, without failing: unknown options are passed over.
WordsRead readWords(const OptionSet& options, const std::vector<std::string>& words) {
  WordsRead read;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      read.options_ended = true;
      break;
    }
    if (word.size() < 2 || word[0] != '-') continue;
    const Option* takes_next =
        word[1] == '-' ? readLong(options, word, read) : readLetters(options, word, read);
    if (takes_next == nullptr) continue;
    if (i + 1 == words.size()) read.awaiting = takes_next;
    ++i;
  }
  return read;
}

void addIfMatches(Completion& completion, std::string word, const std::string& description,
                  std::string_view current) {
  if (word.starts_with(current)) completion.candidates.push_back({std::move(word), description});
}

Completion optionValue(const Option& option) {
  return {{}, option.file_value ? kFileCompletion : kNoFileCompletion};
}

Completion subcommandNames(const Command& command, std::string_view current) {
  std::vector<const Command*> listed;
  for (const auto& sub : command.subcommands) {
    if (IsListed(*sub)) listed.push_back(sub.get());
  }
  std::sort(listed.begin(), listed.end(),
            [](const Command* a, const Command* b) { return Name(*a) < Name(*b); });
  Completion completion;
  for (const Command* sub : listed) {
    addIfMatches(completion, std::string(Name(*sub)), sub->short_description, current);
  }
  return completion;
}

// "--name" and "-x" of every option not yet given, lists excepted, sorted by long name; or,
// for "--name=...", the completion of that option's value.
Completion optionNames(const OptionSet& options, const WordsRead& read, std::string_view current) {
  if (std::size_t equals = current.find('='); current.starts_with("--") && equals != current.npos) {
    const Option* option = options.Find(current.substr(2, equals - 2));
    if (option == nullptr || option->kind() == OptionKind::kBoolean) return {};
    return optionValue(*option);
  }
  std::vector<const Option*> sorted = options.Options();
  std::sort(sorted.begin(), sorted.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  Completion completion;
  for (const Option* o : sorted) {
    bool given = std::find(read.given.begin(), read.given.end(), o->name) != read.given.end();
    if (given && o->kind() != OptionKind::kTextList) continue;
    addIfMatches(completion, "--" + o->name, o->help, current);
    if (o->letter != 0) addIfMatches(completion, std::string("-") + o->letter, o->help, current);
  }
  return completion;
}

// The help command's words name a command path from the root; the next name is completed.
Completion helpTopics(Command& root, const std::vector<std::string>& topics,
                      std::string_view current) {
  const Command* command = &root;
  for (const std::string& name : topics) {
    command = FindSubcommand(*command, name);
    if (command == nullptr || !IsListed(*command)) return {};
  }
  return subcommandNames(*command, current);
}

bool isHelpCommand(const Command& command) {
  return Name(command) == "help" && command.parent != nullptr && command.parent->parent == nullptr;
}

// One line: line feeds, returns and tabs become blanks.
std::string oneLine(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return out;
}

}  // namespace

Completion Complete(Command& root, const std::vector<std::string>& args) {
  const std::string current = args.empty() ? std::string() : args.back();
  std::vector<std::string> before(args.begin(), args.empty() ? args.end() : args.end() - 1);
  base::Result<Selection> selection = Select(root, std::move(before));
  if (!selection.ok()) return {};
  Command& command = *selection.value().command;
  const std::vector<std::string>& words = selection.value().words;

  EnsureHelpOption(command);
  OptionSet options = OptionSetFor(command);
  WordsRead read = readWords(options, words);
  if (read.awaiting != nullptr) return optionValue(*read.awaiting);
  if (!read.options_ended && current.starts_with("-")) return optionNames(options, read, current);
  if (isHelpCommand(command)) return helpTopics(root, NonOptionWords(command, words), current);
  return subcommandNames(command, current);
}

std::string CompletionAnswer(const Completion& completion, bool with_descriptions) {
  std::string out;
  for (const Candidate& c : completion.candidates) {
    out += oneLine(c.word);
    if (with_descriptions && !c.description.empty()) {
      out += "\t" + oneLine(c.description.substr(0, c.description.find('\n')));
    }
    out += "\n";
  }
  return out + ":" + std::to_string(completion.directive) + "\n";
}

base::Status AnswerCompletionRequest(Invocation& request, bool with_descriptions) {
  request.out += CompletionAnswer(Complete(Root(request.command), request.args), with_descriptions);
  return base::Status::Ok();
}

}  // namespace quillet::cli
