// UTF-8 and UTF-16 at the Windows system boundary: the program's texts are UTF-8, the wide
// ("W") entry points of the system take and give UTF-16. Windows build only.
#pragma once

#include <string>
#include <string_view>

namespace quillet::base {

// The UTF-16 form of a UTF-8 text; a byte that does not begin valid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace quillet::base
