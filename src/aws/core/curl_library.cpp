#include "aws/core/curl_library.h"

#include <string>

#include "aws/core/shared_library.h"

namespace quillet::aws {
namespace {

constexpr char kLibraryName[] = "libcurl.so.4";
constexpr char kErrorCode[] = "CurlError";
// Debian's libcurl brings GnuTLS along (through librtmp and libldap) although its own TLS is
// OpenSSL's and the transport allows only http and https. Left alone, GnuTLS sets itself up as
// it loads (random generator, PKCS #11 modules, ASN.1 trees): about 1 MB for nothing. It does
// so on first use instead when this switch is on.
constexpr const char* kLoadSwitches[] = {"GNUTLS_NO_IMPLICIT_INIT"};

base::Result<void, Error> openLibrary(CurlLibrary& curl) {
  if constexpr (!base::kOpensRequestLibrariesAtFirstUse) {
#define QUILLET_CURL_LINK(name) curl.name = &::curl_##name;
    QUILLET_CURL_FUNCTIONS(QUILLET_CURL_LINK)
#undef QUILLET_CURL_LINK
    return {};
  }
  auto library = OpenSharedLibrary(kLibraryName, kErrorCode, kLoadSwitches);
  if (!library.ok()) return library.error();
  // The library stays loaded for the life of the process.
  SymbolResolver resolve(library.value(), kLibraryName);
#define QUILLET_CURL_RESOLVE(name) resolve("curl_" #name, curl.name);
  QUILLET_CURL_FUNCTIONS(QUILLET_CURL_RESOLVE)
#undef QUILLET_CURL_RESOLVE
  return resolve.Outcome(kErrorCode);
}

base::Result<void, Error> openAndInitialise(CurlLibrary& curl) {
  base::Result<void, Error> opened = openLibrary(curl);
  if (!opened.ok()) return opened;
  if (CURLcode init = curl.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
    return Error{.code = kErrorCode,
                 .message = std::string("curl_global_init failed: ") + curl.easy_strerror(init)};
  }
  return {};
}

}  // namespace

base::Result<const CurlLibrary*, Error> LoadCurlLibrary() {
  return OpenOnce<CurlLibrary, openAndInitialise>();
}

}  // namespace quillet::aws
