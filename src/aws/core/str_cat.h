// StrCat joins text pieces with one allocation. It also keeps clear of GCC 12's false
// -Wrestrict alarm on `"literal" + temporary std::string` in optimised builds.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillet::aws {

inline std::string StrCat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace quillet::aws
