// Fuzz target: the text helpers over UTF-8 that messages and the search use: lower-casing,
// quoting with escapes (a text, a character and a word list) and title-casing.
// Quoted texts must be valid UTF-8 between their quotes with no control byte left; the input
// is also cut at NUL bytes into the words of a word list.
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz_input.h"

namespace {

using quillet::fuzz::Check;
using quillet::fuzz::IsValidUtf8;

bool hasControlByte(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

void checkQuoted(const std::string& quoted, char quote) {
  Check(quoted.size() >= 2 && quoted.front() == quote && quoted.back() == quote, "in quotes");
  Check(IsValidUtf8(quoted), "quoted text is valid UTF-8");
  Check(!hasControlByte(quoted), "quoted text has no control byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);

  std::string lower = base::ToLower(text);
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) Check(lower.size() == text.size(), "ASCII keeps its length when lowered");
  if (IsValidUtf8(text)) Check(IsValidUtf8(lower), "valid text stays valid when lowered");

  checkQuoted(base::Quote(text), '"');
  if (!text.empty()) checkQuoted(base::QuoteChar(text), '\'');

  std::string title = base::TitleCase(text);
  Check(IsValidUtf8(title), "title-cased text is valid UTF-8");

  std::vector<std::string> words;
  for (std::string_view word : fuzz::SplitAt(text, '\0')) words.emplace_back(word);
  std::string list = base::QuoteWords(words);
  Check(list.size() >= 2 && list.front() == '[' && list.back() == ']', "in brackets");
  (void)base::Contains(text, lower);
  (void)base::ReplaceAll(text, lower.substr(0, 2), "xy");
  return 0;
}
