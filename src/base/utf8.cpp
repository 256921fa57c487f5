#include "base/utf8.h"

#include <utf8proc.h>

#include <cassert>

namespace quillet::base {

Utf8Char DecodeUtf8(std::string_view text) {
  assert(!text.empty());
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return {first, 1, true};
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                        static_cast<utf8proc_ssize_t>(text.size()), &cp);
  if (n <= 0) return {first, 1, false};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(n), true};
}

void AppendUtf8(std::string& out, char32_t code_point) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool LooksLikeUtf16(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  auto first = static_cast<unsigned char>(bytes[0]);
  auto second = static_cast<unsigned char>(bytes[1]);
  if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) return true;
  return (first == 0) != (second == 0) && first < 0x80 && second < 0x80;
}

}  // namespace quillet::base
