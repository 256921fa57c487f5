#include "cli/quote.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

TEST(QuoteText, EscapesByCharacterClass) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f", 3), R"("\x00\x01\x1f")"},
      {"\x7f", R"("\u007f")"},                                       // DEL is not printable
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // letters, symbols stay
      {"a\xc2\xa0"
       "b",
       R"("a\u00a0b")"},                             // no-break space is escaped
      {"\xe2\x80\x8b", R"("\u200b")"},               // zero width space (format)
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji is a symbol
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // tag character (format, above U+FFFF)
      {"\xff"
       "a",
       R"("\xffa")"},                         // invalid byte
      {"\xc3", R"("\xc3")"},                  // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong form
      {"'", R"("'")"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteText(c.text), c.want) << c.want;
}

TEST(QuoteLetter, SingleQuotesWithEscapes) {
  EXPECT_EQ(QuoteLetter("a"), "'a'");
  EXPECT_EQ(QuoteLetter("'"), R"('\'')");
  EXPECT_EQ(QuoteLetter("\""), R"('"')");
  EXPECT_EQ(QuoteLetter("\t"), R"('\t')");
  EXPECT_EQ(QuoteLetter("\xc3\xa9"), "'\xc3\xa9'");
  EXPECT_EQ(QuoteLetter("\xff"), R"('\xff')");
}

TEST(QuoteWords, BackQuotesUnlessRuledOut) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{}, "[]"},
      {{"foo", "bar"}, "[`foo` `bar`]"},
      {{""}, "[``]"},
      {{"a b", "x\"y"}, "[`a b` `x\"y`]"},
      {{"a`b"}, "[\"a`b\"]"},
      {{"a\tb", "ok"}, R"(["a\tb" `ok`])"},
      {{"\x7f"}, R"(["\u007f"])"},
      {{"\xff"}, R"(["\xff"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWords(c.words), c.want);
}

}  // namespace
}  // namespace quillet::cli
