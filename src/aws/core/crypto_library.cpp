#include "aws/core/crypto_library.h"

#include <string>

#include "aws/core/shared_library.h"

namespace quillet::aws {
namespace {

// libcurl depends on this very file, so a run that sends a request has it mapped already.
constexpr char kLibraryName[] = "libcrypto.so.3";
constexpr char kErrorCode[] = "CryptoError";

base::Result<void, Error> openLibrary(CryptoLibrary& crypto) {
  if constexpr (!base::kOpensRequestLibrariesAtFirstUse) {
#define QUILLET_CRYPTO_LINK(name) crypto.name = &::name;
    QUILLET_CRYPTO_FUNCTIONS(QUILLET_CRYPTO_LINK)
#undef QUILLET_CRYPTO_LINK
    return {};
  }
  auto library = OpenSharedLibrary(kLibraryName, kErrorCode);
  if (!library.ok()) return library.error();
  // The library stays loaded for the life of the process.
  SymbolResolver resolve(library.value(), kLibraryName);
#define QUILLET_CRYPTO_RESOLVE(name) resolve(#name, crypto.name);
  QUILLET_CRYPTO_FUNCTIONS(QUILLET_CRYPTO_RESOLVE)
#undef QUILLET_CRYPTO_RESOLVE
  return resolve.Outcome(kErrorCode);
}

base::Result<void, Error> fetchAlgorithms(CryptoLibrary& crypto) {
  crypto.sha256 = crypto.EVP_MD_fetch(nullptr, "SHA256", nullptr);
  crypto.sha1 = crypto.EVP_MD_fetch(nullptr, "SHA1", nullptr);
  crypto.hmac = crypto.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  crypto.ERR_clear_error();
  const char* missing = crypto.sha256 == nullptr ? "SHA256"
                        : crypto.sha1 == nullptr ? "SHA1"
                        : crypto.hmac == nullptr ? "HMAC"
                                                 : nullptr;
  if (missing == nullptr) return {};
  return Error{.code = kErrorCode, .message = std::string("libcrypto offers no ") + missing};
}

base::Result<void, Error> openAndFetch(CryptoLibrary& crypto) {
  base::Result<void, Error> opened = openLibrary(crypto);
  if (!opened.ok()) return opened;
  return fetchAlgorithms(crypto);
}

}  // namespace

base::Result<const CryptoLibrary*, Error> LoadCryptoLibrary() {
  return OpenOnce<CryptoLibrary, openAndFetch>();
}

}  // namespace quillet::aws
