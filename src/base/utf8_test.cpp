#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::base {
namespace {

TEST(DecodeUtf8, ValidSequencesOfEachWidth) {
  struct Row {
    std::string text;
    char32_t code_point;
    std::size_t width;
  } rows[] = {
      {std::string(1, '\0'), 0, 1},
      {"az", U'a', 1},
      {"\x7f", 0x7F, 1},
      {"\u0080", 0x80, 2},
      {"\u00e9x", 0xE9, 2},
      {"\u07ff", 0x7FF, 2},
      {"\u0800", 0x800, 3},
      {"\u20ac", 0x20AC, 3},
      {"\ud7ff", 0xD7FF, 3},  // just below the surrogates
      {"\ue000", 0xE000, 3},  // just above them
      {"\uffff", 0xFFFF, 3},
      {"\U00010000", 0x10000, 4},
      {"\U0001f600", 0x1F600, 4},
      {"\U0010ffff", 0x10FFFF, 4},
  };
  for (const auto& r : rows) {
    Utf8Char c = DecodeUtf8(r.text);
    EXPECT_TRUE(c.valid) << r.text;
    EXPECT_EQ(c.code_point, r.code_point) << r.text;
    EXPECT_EQ(c.width, r.width) << r.text;
  }
}

TEST(DecodeUtf8, InvalidInputTakesOneByteAndKeepsItsValue) {
  const std::string rows[] = {
      "\x80",              // continuation byte first
      "\xbf",              //
      "\xc0\xaf",          // overlong two-byte form
      "\xc1\xbf",          //
      "\xe0\x80\xaf",      // overlong three-byte form
      "\xf0\x80\x80\xaf",  // overlong four-byte form
      "\xed\xa0\x80",      // surrogate
      "\xed\xbf\xbf",      //
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "\xf5\x80\x80\x80",  // lead byte that never starts a sequence
      "\xff",              //
      "\xc3",              // cut short
      "\xe2\x82",          //
      "\xf0\x9f\x98",      //
      "\xc3(",             // continuation missing
      "\xe2(\xac",         //
      "\xe2\x82(",         //
  };
  for (const auto& text : rows) {
    Utf8Char c = DecodeUtf8(text);
    EXPECT_FALSE(c.valid) << testing::PrintToString(text);
    EXPECT_EQ(c.width, 1u) << testing::PrintToString(text);
    EXPECT_EQ(c.code_point, static_cast<unsigned char>(text[0]));
  }
}

TEST(AppendUtf8, RoundTripsEveryWidth) {
  for (char32_t cp : {U'\0', U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                      char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFF}, char32_t{0x10000},
                      char32_t{0x10FFFF}}) {
    std::string out = "x";
    AppendUtf8(out, cp);
    Utf8Char c = DecodeUtf8(std::string_view(out).substr(1));
    EXPECT_TRUE(c.valid) << static_cast<uint32_t>(cp);
    EXPECT_EQ(c.code_point, cp);
    EXPECT_EQ(c.width, out.size() - 1);
  }
}

}  // namespace
}  // namespace quillet::base
