#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::base {
namespace {

struct Case {
  std::string in, want;
};

TEST(Quote, EscapesByCharacterClass) {
  const Case cases[] = {
      {"", R"("")"},
      {"abc xyz", R"("abc xyz")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b\x1f", 4), R"("\x00\x01\x1b\x1f")"},
      {"\x7f", R"("\u007f")"},
      {"a\u00a0b", R"("a\u00a0b")"},                                  // no-break space
      {"\u0085\u2028\u200b\ue000", R"("\u0085\u2028\u200b\ue000")"},  // Cc, Zl, Cf, Co
      {"\u03a3 \u00e9lan", "\"\u03a3 \u00e9lan\""},                   // letters stay
      {"\u2019\u20ac\u0301\u00bd", "\"\u2019\u20ac\u0301\u00bd\""},   // P, S, M, N stay
      {"\U0001f600", "\"\U0001f600\""},                               // printable above U+FFFF
      {"\U000e0001", R"("\U000e0001")"},                              // format char above U+FFFF
      {"\U0010ffff", R"("\U0010ffff")"},                              // unassigned
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},                        // two-byte sequence cut short
      {"\xe2\x82", R"("\xe2\x82")"},                  // three-byte sequence cut short
      {"\xc3(", R"("\xc3(")"},                        // lead byte without continuation
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // beyond U+10FFFF
      {"'", R"("'")"},                                // the other quote stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << c.want;
    EXPECT_EQ(QuotedAsIs(c.in), c.want == "\"" + c.in + "\"") << c.want;
  }
}

TEST(EscapeControls, OnlyControlCharactersChange) {
  const Case cases[] = {
      {"", ""},
      {"plain \"text\" with \\ and \t tab", "plain \"text\" with \\ and \t tab"},
      {"sandbox]\n\tOwner Contact:\r", "sandbox]\\n\tOwner Contact:\\r"},
      {"\a\b\f\v", R"(\a\b\f\v)"},
      {std::string("\x00\x1b[8m\x1f", 6), R"(\x00\x1b[8m\x1f)"},
      {"\x7f", R"(\u007f)"},
      {"\u0080\u009b2J\u009f", R"(\u0080\u009b2J\u009f)"},  // C1 controls as characters
      {"\x9b\x80", R"(\x9b\x80)"},                          // and as stray bytes
      {"\u00a0\u00e9\u2028\U0001f600", "\u00a0\u00e9\u2028\U0001f600"},  // not controls
      {"\xff\xfe\xc3(", "\xff\xfe\xc3("},                                // other invalid bytes stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControls(c.in), c.want) << c.want;
    EXPECT_EQ(HasControlCharacter(c.in), c.in.find('\t') != std::string::npos || c.in != c.want)
        << c.want;
  }
  // A text that stands as one word (an error code) keeps no tab either.
  EXPECT_EQ(EscapeControls("A\tT\r\n\x1b \u009b", Tabs::kEscape), R"(A\tT\r\n\x1b \u009b)");
  EXPECT_EQ(EscapeControls("plain", Tabs::kEscape), "plain");
}

TEST(IsValidUtf8, InvalidBytesAnywhere) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("ascii only, long enough for a word at a time"));
  EXPECT_TRUE(IsValidUtf8("\u00e9\u2028\U0001f600 and ascii"));
  for (std::string bad :
       {"\xff\xfe@halvorn.com", "abcdefgh\xc3", "a\xed\xa0\x80", "0123456789abcdef\xc0\xaf"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << Quote(bad);
  }
}

TEST(QuoteChar, FirstCharacterInSingleQuotes) {
  const Case cases[] = {
      {"a", "'a'"},
      {"ab", "'a'"},
      {"", "''"},
      {"'", R"('\'')"},
      {"\"", R"('"')"},
      {"\\", R"('\\')"},
      {"\t", R"('\t')"},
      {"\x01", R"('\x01')"},
      {"\u00e9x", "'\u00e9'"},
      {"\u200b", R"('\u200b')"},
      {"\xff", R"('\xff')"},
      {"\xc3", R"('\xc3')"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteChar(c.in), c.want) << c.want;
}

TEST(QuoteWords, BackQuotesUnlessRuledOut) {
  struct Row {
    std::vector<std::string> words;
    std::string want;
  } rows[] = {
      {{}, "[]"},
      {{"foo", "bar"}, "[`foo` `bar`]"},
      {{""}, "[``]"},
      {{"a b", "x\"y", "\u00e9"}, "[`a b` `x\"y` `\u00e9`]"},
      {{"a`b"}, "[\"a`b\"]"},
      {{"a\tb", "ok"}, R"(["a\tb" `ok`])"},
      {{"\x7f"}, R"(["\u007f"])"},
      {{"\u0085"}, R"(["\u0085"])"},  // a C1 control
      {{"\u00a0"}, "[`\u00a0`]"},     // not a control: back quotes hold it as it is
      {{"\xff"}, R"(["\xff"])"},
  };
  for (const auto& r : rows) EXPECT_EQ(QuoteWords(r.words), r.want) << r.want;
}

TEST(Quote, AppendKeepsWhatIsThere) {
  std::string out = "S: ";
  AppendQuoted(out, "x\ty");
  EXPECT_EQ(out, R"(S: "x\ty")");
}

TEST(ToLower, MapsEachCharacterByItself) {
  const Case cases[] = {
      {"", ""},
      {"Given.Family@HALVORN.com", "given.family@halvorn.com"},
      {"0-9_!~ [@]", "0-9_!~ [@]"},
      {"\u00c9LAN \u00c0\u00d6", "\u00e9lan \u00e0\u00f6"},
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c3"},  // simple mapping: no final sigma
      {"\u212a", "k"},                               // Kelvin sign to a shorter encoding
      {"\u0130", "i"},                               // dotted capital I, simple mapping
      {"\uff21\U00010400", "\uff41\U00010428"},      // fullwidth and above U+FFFF
      {"\u00df\u01c5", "\u00df\u01c6"},              // no mapping; title case to lower
      {"A\xffZ\xc3", "a\xffz\xc3"},                  // invalid bytes kept as they are
      {"\xe2\x82X", "\xe2\x82x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLower(c.in), c.want) << c.in;
}

TEST(ToLower, AppendKeepsWhatIsThere) {
  std::string out = "Kept";
  AppendLower(out, "AB\u00c9");
  EXPECT_EQ(out, "Keptab\u00e9");
}

TEST(Contains, ByteForByte) {
  EXPECT_TRUE(Contains("abc", ""));
  EXPECT_TRUE(Contains("", ""));
  EXPECT_TRUE(Contains("abc", "bc"));
  EXPECT_TRUE(Contains("abc", "abc"));
  EXPECT_FALSE(Contains("", "a"));
  EXPECT_FALSE(Contains("ab", "abc"));
  EXPECT_FALSE(Contains("ABC", "b"));
  EXPECT_FALSE(Contains("\u00e9", "\u00c9"));
}

TEST(ReplaceAll, LeftToRightWithoutOverlaps) {
  struct Row {
    std::string text, from, to, want;
  } rows[] = {
      {"aaa", "aa", "b", "ba"},
      {"x@h.com@h.com", "@h.com", "", "x"},
      {"abc", "abc", "", ""},
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"a.b.c", ".", " ", "a b c"},
      {"McnMcnx", "Mcn", "McN", "McNMcNx"},
      {"a", "a", "aa", "aa"},  // replacements are not searched again
      {"mcn", "Mcn", "McN", "mcn"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ReplaceAll(r.text, r.from, r.to), r.want) << r.text << " " << r.from;
  }
}

TEST(TitleCase, WordStartsAndSeparators) {
  const Case cases[] = {
      {"", ""},
      {"hello world", "Hello World"},
      {"a-b+c@d/e:f", "A-B+C@D/E:F"},
      {"a\tb\nc\x7fz", "A\tB\nC\x7fZ"},
      {"o'neil", "O'Neil"},
      {"o\u2019neil", "O\u2019neil"},  // typographic apostrophe joins
      {"a_b x1y 2z", "A_b X1y 2z"},
      {"mIXED cASE", "MIXED CASE"},  // nothing is lowered
      {"\u00e9lan \u00e0", "\u00c9lan \u00c0"},
      {"\u01c6emal", "\u01c5emal"},                          // title case differs from upper case
      {"\u00dfa", "\u00dfa"},                                // no simple title-case mapping
      {"a\u00a0b\u2003c\u3000d", "A\u00a0B\u2003C\u3000D"},  // Unicode spaces separate
      {"a\u0085b\u2028c", "A\u0085B\u2028C"},                // so do NEL and LS
      {"a\u200bb", "A\u200bb"},                              // zero-width space does not
      {"\xffxyz", "\ufffdxyz"},                              // U+FFFD does not separate
      {"a \xc3 b", "A \ufffd B"},
      {"x\xe2\x82y", "X\ufffd\ufffdy"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleCase(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quillet::base
