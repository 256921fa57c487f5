#include "base/ascii.h"

#include <vector>

#include <gtest/gtest.h>

namespace quillet::base {
namespace {

TEST(Ascii, CaseMapsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("X-Amz-Date: ÄB\xff"), "x-amz-date: Äb\xff");
  EXPECT_EQ(AsciiUpper("sso-oidc_1 ä"), "SSO-OIDC_1 ä");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("Ä", "ä"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("host", "hosts"));
}

TEST(Ascii, TrimsTheGivenBlanksAtBothEnds) {
  struct Case {
    std::string_view text, blanks, want;
  } cases[] = {
      {" \t\v\f a b \r\n", kAsciiSpace, "a b"},
      {"\f value \f", " \t\r\n", "\f value \f"},
      {" \t\r\n", " \t\r\n", ""},
      {"", kAsciiSpace, ""},
      {"x", kAsciiSpace, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimAscii(c.text, c.blanks), c.want) << c.text;
}

TEST(Ascii, WritesHexDigitsInEitherCase) {
  std::string lower, upper;
  for (unsigned char byte : {0x00, 0x09, 0x0a, 0x7f, 0xa5, 0xff}) {
    AppendHexByte(lower, byte);
    AppendHexByte(upper, byte, HexCase::kUpper);
  }
  EXPECT_EQ(lower, "00090a7fa5ff");
  EXPECT_EQ(upper, "00090A7FA5FF");
  EXPECT_EQ(HexDigit(0x1c), 'c');  // only the low four bits count
  EXPECT_EQ(HexDigit(0xf, HexCase::kUpper), 'F');
}

TEST(Ascii, PercentDecodesValidSequencesOnly) {
  struct Case {
    std::string_view text, want;
  };
  const std::vector<Case> cases = {
      {"S3CR%23T", "S3CR#T"},
      {"a%20b%2fc%2F", "a b/c/"},
      {"%", "%"},
      {"50%", "50%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%00", std::string_view("\0", 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quillet::base
