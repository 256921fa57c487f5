#include "cli/suggest.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"

namespace quillet::cli {
namespace {

constexpr std::size_t kMaxDistance = 2;

// The characters of a text; an invalid byte becomes a value no character can have.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  while (!text.empty()) {
    base::Utf8Char c = base::DecodeUtf8(text);
    out.push_back(c.valid ? c.code_point : 0x110000 + c.code_point);
    text.remove_prefix(c.width);
  }
  return out;
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<char32_t> s = characters(a), t = characters(b);
  // One row of the classic dynamic programme: row[j] is the distance between the first i
  // characters of s and the first j characters of t.
  std::vector<std::size_t> row(t.size() + 1);
  for (std::size_t j = 0; j <= t.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= t.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (s[i - 1] == t[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[t.size()];
}

std::string SuggestionText(const Command& command, std::string_view word) {
  const std::string lower_word = base::ToLower(word);
  std::string names;
  for (const auto& sub : command.subcommands) {
    if (!IsSuggestible(*sub)) continue;
    const std::string lower_name = base::ToLower(Name(*sub));
    if (EditDistance(lower_word, lower_name) <= kMaxDistance ||
        lower_name.starts_with(lower_word)) {
      names += "\t" + std::string(Name(*sub)) + "\n";
    }
  }
  return names.empty() ? "" : "\n\nDid you mean this?\n" + names;
}

}  // namespace quillet::cli
