// Crc32 from libdeflate, whose CRC-32 folds the data with carry-less multiplication where the
// processor has it; the Windows build takes zlib's, which its library set already carries.
#include <cstdint>
#include <string_view>

#include "aws/core/crypto.h"

#ifdef QUILLET_CRC32_ZLIB
#include <zlib.h>

#include <algorithm>
#include <limits>
#else
#include <libdeflate.h>
#endif

namespace quillet::aws {

uint32_t Crc32(std::string_view data) {
#ifdef QUILLET_CRC32_ZLIB
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  // zlib takes the length as uInt; feed very large inputs in pieces.
  while (left > 0) {
    uInt chunk = static_cast<uInt>(std::min<size_t>(left, std::numeric_limits<uInt>::max()));
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(crc);
#else
  return libdeflate_crc32(0, data.data(), data.size());
#endif
}

}  // namespace quillet::aws
