#include "cli/parse.h"

#include <string_view>

#include "base/text.h"
#include "base/utf8.h"

namespace quillet::cli {
namespace {

using Words = std::vector<std::string>;

// A cursor over the words: `next` is the index of the first word not yet read.
struct Cursor {
  const Words& words;
  std::size_t next = 0;
  bool HasNext() const { return next < words.size(); }
  const std::string& Take() { return words[next++]; }
};

std::string optionNames(const Option& option) {
  if (option.letter == 0) return "--" + option.name;
  return std::string("-") + option.letter + ", --" + option.name;
}

base::Status store(OptionSet& options, const Option& option, std::string_view value) {
  base::Status s = options.Store(option, value);
  if (s.ok()) return s;
  return base::Status::Error("invalid argument " + base::Quote(value) + " for " +
                             base::Quote(optionNames(option)) + " flag: " + s.message());
}

// A word starting with "--" (and longer than it).
base::Status parseLong(OptionSet& options, const std::string& word, Cursor& cursor) {
  if (word[2] == '-' || word[2] == '=')
    return base::Status::Error("bad flag syntax: " + base::EscapeControls(word));
  std::string_view rest = std::string_view(word).substr(2);
  std::size_t equals = rest.find('=');
  std::string_view name = rest.substr(0, equals);
  const Option* option = options.Find(name);
  if (option == nullptr)
    return base::Status::Error("unknown flag: --" + base::EscapeControls(name));

  if (equals != std::string_view::npos) return store(options, *option, rest.substr(equals + 1));
  if (option->kind() == OptionKind::kBoolean) return store(options, *option, "true");
  if (!cursor.HasNext())
    return base::Status::Error("flag needs an argument: " + base::EscapeControls(word));
  return store(options, *option, cursor.Take());
}

// A word starting with a single "-" (and longer than it): letters taken one at a time.
base::Status parseLetters(OptionSet& options, const std::string& word, Cursor& cursor) {
  const std::string_view letters = std::string_view(word).substr(1);
  std::string_view rest = letters;
  while (!rest.empty()) {
    base::Utf8Char c = base::DecodeUtf8(rest);
    std::string_view letter = rest.substr(0, c.width);
    rest.remove_prefix(c.width);
    const Option* option = c.valid ? options.FindLetter(c.code_point) : nullptr;
    if (option == nullptr) {
      return base::Status::Error("unknown shorthand flag: " + base::QuoteChar(letter) + " in -" +
                                 base::EscapeControls(letters));
    }
    if (rest.size() >= 2 && rest[0] == '=') return store(options, *option, rest.substr(1));
    if (option->kind() == OptionKind::kBoolean) {
      if (base::Status s = store(options, *option, "true"); !s.ok()) return s;
      continue;
    }
    if (!rest.empty()) return store(options, *option, rest);
    if (!cursor.HasNext()) {
      return base::Status::Error("flag needs an argument: " + base::QuoteChar(letter) + " in -" +
                                 base::EscapeControls(letters));
    }
    return store(options, *option, cursor.Take());
  }
  return base::Status::Ok();
}

}  // namespace

base::Result<Words> ParseOptions(OptionSet& options, const Words& words) {
  Words positional;
  Cursor cursor{words};
  while (cursor.HasNext()) {
    const std::string& word = cursor.Take();
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    if (word == "--") {
      while (cursor.HasNext()) positional.push_back(cursor.Take());
      break;
    }
    base::Status s =
        word[1] == '-' ? parseLong(options, word, cursor) : parseLetters(options, word, cursor);
    if (!s.ok()) return s;
  }
  return positional;
}

}  // namespace quillet::cli
