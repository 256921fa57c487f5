// ES256 (ECDSA over P-256 with SHA-256) with a private key read from PEM, for the JWS and JWK
// of console sign-in.
#include <openssl/core_names.h>

#include <climits>
#include <memory>

#include "aws/core/crypto.h"
#include "aws/core/crypto_library.h"

namespace quillet::aws {
namespace {

constexpr size_t kCoordinateBytes = 32;

Error cryptoError(std::string message) {
  return Error{.code = "CryptoError", .message = std::move(message)};
}

// Owns an OpenSSL object and frees it through the loaded library.
template <typename T>
struct Freer {
  void (*free)(T*);
  void operator()(T* object) const { free(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer<T>>;

// Encrypted keys are refused rather than prompted for on the terminal.
int noPassphrase(char*, int, int, void*) { return -1; }

bool isP256(const CryptoLibrary& c, EVP_PKEY* key) {
  if (c.EVP_PKEY_is_a(key, "EC") != 1) return false;
  char group[64];
  size_t length = 0;
  if (c.EVP_PKEY_get_group_name(key, group, sizeof group, &length) != 1) return false;
  std::string_view name(group, length);
  return name == "prime256v1" || name == "P-256" || name == "secp256r1";
}

// The P-256 private key in `pem`; the error says what is wrong without quoting the key.
base::Result<Owned<EVP_PKEY>, Error> readKey(const CryptoLibrary& c, std::string_view pem) {
  if (pem.size() > INT_MAX) return cryptoError("the private key file is too large");
  Owned<BIO> bio(c.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                 Freer<BIO>{c.BIO_free_all});
  if (!bio) return cryptoError("no memory to read the private key");
  Owned<EVP_PKEY> key(c.PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr),
                      Freer<EVP_PKEY>{c.EVP_PKEY_free});
  c.ERR_clear_error();
  if (!key) {
    return cryptoError(
        "no unencrypted private key in PEM form (\"EC PRIVATE KEY\" or \"PRIVATE KEY\") could be "
        "read");
  }
  if (!isP256(c, key.get())) return cryptoError("the private key is not an EC key on P-256");
  return key;
}

// The 32 big-endian bytes of `number`; empty when it does not fit.
std::string coordinate(const CryptoLibrary& c, const BIGNUM* number) {
  std::string out(kCoordinateBytes, '\0');
  if (c.BN_bn2binpad(number, reinterpret_cast<unsigned char*>(out.data()),
                     static_cast<int>(out.size())) != static_cast<int>(kCoordinateBytes)) {
    return {};
  }
  return out;
}

base::Result<std::string, Error> sign(const CryptoLibrary& c, EVP_PKEY* key,
                                      std::string_view message) {
  Owned<EVP_MD_CTX> context(c.EVP_MD_CTX_new(), Freer<EVP_MD_CTX>{c.EVP_MD_CTX_free});
  std::string der;
  size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.empty() ? "" : message.data());
  bool ok = context && c.EVP_DigestSignInit(context.get(), nullptr, c.sha256, nullptr, key) == 1 &&
            c.EVP_DigestSign(context.get(), nullptr, &size, data, message.size()) == 1;
  if (ok) {
    der.resize(size);
    ok = c.EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &size, data,
                          message.size()) == 1;
    der.resize(size);
  }
  // The library gives the DER ECDSA-Sig-Value; JWS wants r and s side by side.
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  Owned<ECDSA_SIG> signature(
      ok ? c.d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())) : nullptr,
      Freer<ECDSA_SIG>{c.ECDSA_SIG_free});
  c.ERR_clear_error();
  if (!signature) return cryptoError("ES256 signing failed");
  std::string r = coordinate(c, c.ECDSA_SIG_get0_r(signature.get()));
  std::string s = coordinate(c, c.ECDSA_SIG_get0_s(signature.get()));
  if (r.empty() || s.empty()) return cryptoError("ES256 signing failed");
  return r + s;
}

}  // namespace

base::Result<std::string, Error> SignEs256(std::string_view pem, std::string_view message) {
  auto library = LoadCryptoLibrary();
  if (!library.ok()) return library.error();
  const CryptoLibrary* c = library.value();
  auto key = readKey(*c, pem);
  if (!key.ok()) return key.error();
  return sign(*c, key.value().get(), message);
}

base::Result<EcPublicPoint, Error> Es256PublicPoint(std::string_view pem) {
  auto library = LoadCryptoLibrary();
  if (!library.ok()) return library.error();
  const CryptoLibrary* c = library.value();
  auto key = readKey(*c, pem);
  if (!key.ok()) return key.error();
  EcPublicPoint point;
  for (auto [name, out] : {std::pair{OSSL_PKEY_PARAM_EC_PUB_X, &point.x},
                           std::pair{OSSL_PKEY_PARAM_EC_PUB_Y, &point.y}}) {
    BIGNUM* number = nullptr;
    if (c->EVP_PKEY_get_bn_param(key.value().get(), name, &number) == 1) {
      *out = coordinate(*c, number);
    }
    c->BN_free(number);
  }
  c->ERR_clear_error();
  if (point.x.empty() || point.y.empty())
    return cryptoError("the key's public point is unreadable");
  return point;
}

}  // namespace quillet::aws
