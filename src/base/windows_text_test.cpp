#include "base/windows_text.h"

#include <gtest/gtest.h>

namespace quillet::base {
namespace {

TEST(WindowsTextTest, RoundTripsEveryPlane) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const std::vector<Case> cases = {
      {"", L""},
      {"C:\\Users\\ana\\.aws\\config", L"C:\\Users\\ana\\.aws\\config"},
      {"J\xC3\xBCrgen \xC3\x98stby", L"J\u00FCrgen \u00D8stby"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
      {"\xF0\x9F\x94\x91 key", L"\U0001F511 key"},  // a surrogate pair in UTF-16
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf8FromWide(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(WindowsTextTest, ReplacesWhatIsNotValid) {
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            L"a\uFFFDb");
  EXPECT_EQ(WideFromUtf8("\xC3"), L"\uFFFD");  // cut off in the middle of a sequence
  EXPECT_EQ(Utf8FromWide(std::wstring(L"x") + wchar_t(0xD800) + L"y"), "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace quillet::base
