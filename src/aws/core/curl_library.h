// libcurl's entry points, resolved once. On Linux the library is opened at the first request,
// so a run that sends none (help texts, refused command lines) does not load libcurl and the
// two dozen libraries it depends on; elsewhere the entry points are linked directly.
#pragma once

#include <curl/curl.h>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  void (*easy_reset)(CURL* handle);
  void (*easy_cleanup)(CURL* handle);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* handle);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* handle);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned count, int timeout_ms,
                          int* ready);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  const char* (*multi_strerror)(CURLMcode code);
};

// The entry points, with curl_global_init done, or why libcurl cannot be loaded or initialised
// (code "CurlError"). The outcome of the first call holds for the whole run. Safe to call from
// several threads.
base::Result<const CurlLibrary*, Error> LoadCurlLibrary();

}  // namespace quillet::aws
