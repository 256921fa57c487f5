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
    curl = {&curl_global_init,   &curl_easy_init,        &curl_easy_setopt,
            &curl_easy_getinfo,  &curl_easy_reset,       &curl_easy_cleanup,
            &curl_easy_strerror, &curl_slist_append,     &curl_slist_free_all,
            &curl_multi_init,    &curl_multi_add_handle, &curl_multi_remove_handle,
            &curl_multi_perform, &curl_multi_poll,       &curl_multi_info_read,
            &curl_multi_cleanup, &curl_multi_strerror};
    return {};
  }
  auto library = OpenSharedLibrary(kLibraryName, kErrorCode, kLoadSwitches);
  if (!library.ok()) return library.error();
  // The library stays loaded for the life of the process.
  SymbolResolver resolve(library.value(), kLibraryName);
  resolve("curl_global_init", curl.global_init);
  resolve("curl_easy_init", curl.easy_init);
  resolve("curl_easy_setopt", curl.easy_setopt);
  resolve("curl_easy_getinfo", curl.easy_getinfo);
  resolve("curl_easy_reset", curl.easy_reset);
  resolve("curl_easy_cleanup", curl.easy_cleanup);
  resolve("curl_easy_strerror", curl.easy_strerror);
  resolve("curl_slist_append", curl.slist_append);
  resolve("curl_slist_free_all", curl.slist_free_all);
  resolve("curl_multi_init", curl.multi_init);
  resolve("curl_multi_add_handle", curl.multi_add_handle);
  resolve("curl_multi_remove_handle", curl.multi_remove_handle);
  resolve("curl_multi_perform", curl.multi_perform);
  resolve("curl_multi_poll", curl.multi_poll);
  resolve("curl_multi_info_read", curl.multi_info_read);
  resolve("curl_multi_cleanup", curl.multi_cleanup);
  resolve("curl_multi_strerror", curl.multi_strerror);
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
