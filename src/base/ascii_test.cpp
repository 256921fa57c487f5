#include "base/ascii.h"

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

}  // namespace
}  // namespace quillet::base
