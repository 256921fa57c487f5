#include "aws/core/curl_library.h"

#include <mutex>

#include "base/platform.h"

namespace quillet::aws {
namespace {

constexpr char kLibraryName[] = "libcurl.so.4";
// Debian's libcurl brings GnuTLS along (through librtmp and libldap) although its own TLS is
// OpenSSL's and the transport allows only http and https. Left alone, GnuTLS sets itself up as
// it loads (random generator, PKCS #11 modules, ASN.1 trees): about 1 MB for nothing. It does
// so on first use instead when this switch is on.
constexpr const char* kLoadSwitches[] = {"GNUTLS_NO_IMPLICIT_INIT"};

template <typename Function>
bool resolve(void* library, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(base::SharedLibrarySymbol(library, name));
  if (function == nullptr) error = std::string(kLibraryName) + " has no " + name;
  return function != nullptr;
}

bool openLibrary(CurlLibrary& curl, std::string& error) {
  if constexpr (!base::kOpensRequestLibrariesAtFirstUse) {
    curl = {&curl_global_init,   &curl_easy_init,        &curl_easy_setopt,
            &curl_easy_getinfo,  &curl_easy_reset,       &curl_easy_cleanup,
            &curl_easy_strerror, &curl_slist_append,     &curl_slist_free_all,
            &curl_multi_init,    &curl_multi_add_handle, &curl_multi_remove_handle,
            &curl_multi_perform, &curl_multi_poll,       &curl_multi_info_read,
            &curl_multi_cleanup, &curl_multi_strerror};
    return true;
  }
  std::string why;
  void* library = base::LoadSharedLibrary(kLibraryName, &why, kLoadSwitches);
  if (library == nullptr) {
    error = std::string("cannot load ") + kLibraryName + (why.empty() ? "" : ": " + why);
    return false;
  }
  // The library stays loaded for the life of the process.
  return resolve(library, "curl_global_init", curl.global_init, error) &&
         resolve(library, "curl_easy_init", curl.easy_init, error) &&
         resolve(library, "curl_easy_setopt", curl.easy_setopt, error) &&
         resolve(library, "curl_easy_getinfo", curl.easy_getinfo, error) &&
         resolve(library, "curl_easy_reset", curl.easy_reset, error) &&
         resolve(library, "curl_easy_cleanup", curl.easy_cleanup, error) &&
         resolve(library, "curl_easy_strerror", curl.easy_strerror, error) &&
         resolve(library, "curl_slist_append", curl.slist_append, error) &&
         resolve(library, "curl_slist_free_all", curl.slist_free_all, error) &&
         resolve(library, "curl_multi_init", curl.multi_init, error) &&
         resolve(library, "curl_multi_add_handle", curl.multi_add_handle, error) &&
         resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle, error) &&
         resolve(library, "curl_multi_perform", curl.multi_perform, error) &&
         resolve(library, "curl_multi_poll", curl.multi_poll, error) &&
         resolve(library, "curl_multi_info_read", curl.multi_info_read, error) &&
         resolve(library, "curl_multi_cleanup", curl.multi_cleanup, error) &&
         resolve(library, "curl_multi_strerror", curl.multi_strerror, error);
}

}  // namespace

const CurlLibrary* LoadCurlLibrary(std::string* error) {
  static std::once_flag once;
  static CurlLibrary curl{};
  static bool loaded = false;
  static std::string failure;
  std::call_once(once, [] {
    if (!openLibrary(curl, failure)) return;
    if (CURLcode init = curl.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
      failure = std::string("curl_global_init failed: ") + curl.easy_strerror(init);
      return;
    }
    loaded = true;
  });
  if (!loaded && error != nullptr) *error = failure;
  return loaded ? &curl : nullptr;
}

}  // namespace quillet::aws
