#include "aws/core/crypto_library.h"

#include <mutex>

#include "base/platform.h"

namespace quillet::aws {
namespace {

// libcurl depends on this very file, so a run that sends a request has it mapped already.
constexpr char kLibraryName[] = "libcrypto.so.3";

bool openLibrary(CryptoLibrary& crypto, std::string& error) {
  if constexpr (!base::kOpensRequestLibrariesAtFirstUse) {
#define QUILLET_CRYPTO_LINK(name) crypto.name = &::name;
    QUILLET_CRYPTO_FUNCTIONS(QUILLET_CRYPTO_LINK)
#undef QUILLET_CRYPTO_LINK
    return true;
  }
  std::string why;
  void* library = base::LoadSharedLibrary(kLibraryName, &why);
  if (library == nullptr) {
    error = std::string("cannot load ") + kLibraryName + (why.empty() ? "" : ": " + why);
    return false;
  }
  // The library stays loaded for the life of the process.
  bool complete = true;
#define QUILLET_CRYPTO_RESOLVE(name)                                                      \
  crypto.name =                                                                           \
      reinterpret_cast<decltype(crypto.name)>(base::SharedLibrarySymbol(library, #name)); \
  if (complete && crypto.name == nullptr) {                                               \
    error = std::string(kLibraryName) + " has no " + #name;                               \
    complete = false;                                                                     \
  }
  QUILLET_CRYPTO_FUNCTIONS(QUILLET_CRYPTO_RESOLVE)
#undef QUILLET_CRYPTO_RESOLVE
  return complete;
}

bool fetchAlgorithms(CryptoLibrary& crypto, std::string& error) {
  crypto.sha256 = crypto.EVP_MD_fetch(nullptr, "SHA256", nullptr);
  crypto.sha1 = crypto.EVP_MD_fetch(nullptr, "SHA1", nullptr);
  crypto.hmac = crypto.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  crypto.ERR_clear_error();
  const char* missing = crypto.sha256 == nullptr ? "SHA256"
                        : crypto.sha1 == nullptr ? "SHA1"
                        : crypto.hmac == nullptr ? "HMAC"
                                                 : nullptr;
  if (missing != nullptr) error = std::string("libcrypto offers no ") + missing;
  return missing == nullptr;
}

}  // namespace

const CryptoLibrary* LoadCryptoLibrary(std::string* error) {
  static std::once_flag once;
  static CryptoLibrary crypto{};
  static bool loaded = false;
  static std::string failure;
  std::call_once(once,
                 [] { loaded = openLibrary(crypto, failure) && fetchAlgorithms(crypto, failure); });
  if (!loaded && error != nullptr) *error = failure;
  return loaded ? &crypto : nullptr;
}

}  // namespace quillet::aws
