#include "aws/core/crypto.h"

#include <algorithm>
#include <limits>

#include "aws/core/crypto_library.h"
#include "base/ascii.h"

namespace quillet::aws {
namespace {

Error failed(const CryptoLibrary& crypto, std::string what) {
  crypto.ERR_clear_error();
  return Error{.code = "CryptoError", .message = what + " failed"};
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.empty() ? "" : text.data());
}

base::Result<std::string, Error> digest(std::string_view data, bool sha256) {
  auto crypto = LoadCryptoLibrary();
  if (!crypto.ok()) return crypto.error();
  const CryptoLibrary& c = *crypto.value();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (c.EVP_Digest(bytesOf(data), data.size(), out, &size, sha256 ? c.sha256 : c.sha1, nullptr) !=
      1) {
    return failed(c, sha256 ? "SHA-256" : "SHA-1");
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

}  // namespace

base::Result<std::string, Error> Sha256(std::string_view data) { return digest(data, true); }

base::Result<std::string, Error> Sha1(std::string_view data) { return digest(data, false); }

base::Result<std::string, Error> HmacSha256(std::string_view key, std::string_view data) {
  auto crypto = LoadCryptoLibrary();
  if (!crypto.ok()) return crypto.error();
  const CryptoLibrary& c = *crypto.value();
  EVP_MAC_CTX* context = c.EVP_MAC_CTX_new(c.hmac);
  if (context == nullptr) return failed(c, "HMAC-SHA-256");
  char digest_name[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_utf8_string("digest", digest_name, 0), OSSL_PARAM_END};
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t size = 0;
  bool ok = c.EVP_MAC_init(context, bytesOf(key), key.size(), params) == 1 &&
            c.EVP_MAC_update(context, bytesOf(data), data.size()) == 1 &&
            c.EVP_MAC_final(context, out, &size, sizeof out) == 1;
  c.EVP_MAC_CTX_free(context);
  if (!ok) return failed(c, "HMAC-SHA-256");
  return std::string(reinterpret_cast<const char*>(out), size);
}

base::Result<std::string, Error> RandomBytes(size_t count) {
  auto crypto = LoadCryptoLibrary();
  if (!crypto.ok()) return crypto.error();
  const CryptoLibrary& c = *crypto.value();
  std::string out(count, '\0');
  if (count > 0 &&
      (count > static_cast<size_t>(std::numeric_limits<int>::max()) ||
       c.RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)) {
    return failed(c, "random bytes");
  }
  return out;
}

std::string Base64UrlEncode(std::string_view bytes) {
  auto library = LoadCryptoLibrary();
  if (!library.ok()) return {};
  const CryptoLibrary* crypto = library.value();
  // EVP_EncodeBlock takes an int length: whole groups of three bytes at a time.
  constexpr size_t kChunk = size_t{3} << 20;
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4 + 1);
  size_t written = 0;
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    std::string_view piece = bytes.substr(at, kChunk);
    written += static_cast<size_t>(
        crypto->EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                bytesOf(piece), static_cast<int>(piece.size())));
  }
  out.resize(written);
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

std::string HexEncode(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) base::AppendHexByte(hex, c);
  return hex;
}

}  // namespace quillet::aws
