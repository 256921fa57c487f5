// libcurl's entry points, resolved once. On Linux the library is opened at the first request,
// so a run that sends none (help texts, refused command lines) does not load libcurl and the
// two dozen libraries it depends on; elsewhere the entry points are linked directly.
#pragma once

#include <curl/curl.h>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The entry points used, each a member named after it without its "curl_" prefix, and of its
// exact type, so that two entry points of one signature cannot be mixed up.
#define QUILLET_CURL_FUNCTIONS(X) \
  X(global_init)                  \
  X(easy_init)                    \
  X(easy_setopt)                  \
  X(easy_getinfo)                 \
  X(easy_reset)                   \
  X(easy_cleanup)                 \
  X(easy_strerror)                \
  X(slist_append)                 \
  X(slist_free_all)               \
  X(version_info)                 \
  X(multi_init)                   \
  X(multi_add_handle)             \
  X(multi_remove_handle)          \
  X(multi_perform)                \
  X(multi_poll)                   \
  X(multi_info_read)              \
  X(multi_cleanup)                \
  X(multi_strerror)

struct CurlLibrary {
#define QUILLET_CURL_MEMBER(name) decltype(&::curl_##name) name;
  QUILLET_CURL_FUNCTIONS(QUILLET_CURL_MEMBER)
#undef QUILLET_CURL_MEMBER
};

// The entry points, with curl_global_init done, or why libcurl cannot be loaded or initialised
// (code "CurlError"). The outcome of the first call holds for the whole run. Safe to call from
// several threads.
base::Result<const CurlLibrary*, Error> LoadCurlLibrary();

}  // namespace quillet::aws
