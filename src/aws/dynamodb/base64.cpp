#include "aws/dynamodb/base64.h"

#include "aws/core/crypto_library.h"

namespace quillet::aws {
namespace {

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths: texts are coded in whole groups of at
// most this many bytes (a multiple of 3) or characters (a multiple of 4).
constexpr size_t kEncodeChunk = size_t{3} << 20;
constexpr size_t kDecodeChunk = size_t{4} << 20;

unsigned char* writable(std::string& text, size_t at) {
  return reinterpret_cast<unsigned char*>(text.data() + at);
}

const unsigned char* readable(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  auto library = LoadCryptoLibrary();
  if (!library.ok() || bytes.empty()) return {};
  const CryptoLibrary* crypto = library.value();
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  size_t written = 0;
  for (size_t at = 0; at < bytes.size(); at += kEncodeChunk) {
    std::string_view piece = bytes.substr(at, kEncodeChunk);
    written += static_cast<size_t>(crypto->EVP_EncodeBlock(writable(out, written), readable(piece),
                                                           static_cast<int>(piece.size())));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  auto library = LoadCryptoLibrary();
  if (!library.ok()) return std::nullopt;
  const CryptoLibrary* crypto = library.value();
  // The library reads '=' as a zero digit anywhere and skips white space at either end: padding
  // is allowed only as the last one or two characters, and every group must yield three bytes.
  size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  if (size_t first = text.find('=');
      first != std::string_view::npos && first != text.size() - padding) {
    return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  for (size_t at = 0; at < text.size(); at += kDecodeChunk) {
    std::string_view piece = text.substr(at, kDecodeChunk);
    int decoded = crypto->EVP_DecodeBlock(writable(out, at / 4 * 3), readable(piece),
                                          static_cast<int>(piece.size()));
    if (decoded < 0 || static_cast<size_t>(decoded) != piece.size() / 4 * 3) return std::nullopt;
  }
  // The padded positions decode to the bits left over from the last digit, which must be zero
  // so that every byte string has one encoding.
  for (size_t i = out.size() - padding; i < out.size(); ++i) {
    if (out[i] != '\0') return std::nullopt;
  }
  out.resize(out.size() - padding);
  return out;
}

}  // namespace quillet::aws
