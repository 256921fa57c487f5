// A stand-in for an older libcurl 4, for the end-to-end tests of the packaged program on the
// libcurl of older systems. Built as libcurl.so.4 in a folder of its own, it is what the program
// opens when that folder leads LD_LIBRARY_PATH. It needs the machine's libcurl by its full path,
// so every entry point it does not define is the real one; it defines two:
//   curl_easy_setopt   refuses, as CURLE_UNKNOWN_OPTION, each option that came after the
//                      version it poses as, and passes every other one on;
//   curl_version_info  reports that version.
// The version comes from QUILLET_OLD_LIBCURL_VERSION ("7.76.1" as RHEL 9 ships, "7.81.0" as
// Ubuntu 22.04 does); unset or malformed, the stand-in poses as 7.76.1. When
// QUILLET_OLD_LIBCURL_LOG names a file, each option set is appended to it as a line: its
// number, then "refused", or the value of a number option, or "-" for any other option.
// QUILLET_OLD_LIBCURL_REFUSE, a comma-separated list of option numbers, refuses those options as
// well, as a libcurl built without them would.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The options newer than 7.76.1 that the machine's headers name, with the version that
// brought each (curl's docs/libcurl/symbols-in-versions).
struct Introduced {
  CURLoption option;
  unsigned version;  // 0xXXYYZZ, as in curl_version_info_data::version_num
};
constexpr Introduced kNewer[] = {
    {CURLOPT_CAINFO_BLOB, 0x074d00},         {CURLOPT_PROXY_CAINFO_BLOB, 0x074d00},
    {CURLOPT_MAXLIFETIME_CONN, 0x075000},    {CURLOPT_PREREQFUNCTION, 0x075000},
    {CURLOPT_PREREQDATA, 0x075000},          {CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, 0x075000},
    {CURLOPT_MIME_OPTIONS, 0x075100},        {CURLOPT_SSH_HOSTKEYFUNCTION, 0x075400},
    {CURLOPT_SSH_HOSTKEYDATA, 0x075400},     {CURLOPT_PROTOCOLS_STR, 0x075500},
    {CURLOPT_REDIR_PROTOCOLS_STR, 0x075500}, {CURLOPT_WS_OPTIONS, 0x075600},
    {CURLOPT_CA_CACHE_TIMEOUT, 0x075700},    {CURLOPT_QUICK_EXIT, 0x075700},
};

using SetOption = CURLcode(CURL*, CURLoption, ...);
using VersionInfo = curl_version_info_data*(CURLversion);

// Set once as the library loads, before any entry point can be called.
unsigned posed_number = 0x074c01;  // 7.76.1
char posed_text[16] = "7.76.1";
SetOption* real_setopt = nullptr;
VersionInfo* real_version_info = nullptr;
const char* refuse_list = nullptr;
const char* log_path = nullptr;

// The machine's libcurl, already loaded as this library's dependency, and the version to pose as.
__attribute__((constructor)) void setUp() {
  void* library = dlopen(QUILLET_REAL_LIBCURL, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) std::abort();
  real_setopt = reinterpret_cast<SetOption*>(dlsym(library, "curl_easy_setopt"));
  real_version_info = reinterpret_cast<VersionInfo*>(dlsym(library, "curl_version_info"));
  if (real_setopt == nullptr || real_version_info == nullptr) std::abort();
  refuse_list = std::getenv("QUILLET_OLD_LIBCURL_REFUSE");
  log_path = std::getenv("QUILLET_OLD_LIBCURL_LOG");
  unsigned major = 0, minor = 0, patch = 0;
  const char* asked = std::getenv("QUILLET_OLD_LIBCURL_VERSION");
  if (asked != nullptr && std::sscanf(asked, "%u.%u.%u", &major, &minor, &patch) == 3 &&
      major < 256 && minor < 256 && patch < 256) {
    posed_number = major << 16 | minor << 8 | patch;
    std::snprintf(posed_text, sizeof posed_text, "%u.%u.%u", major, minor, patch);
  }
}

// Whether QUILLET_OLD_LIBCURL_REFUSE names the option.
bool refusedByName(CURLoption option) {
  const char* list = refuse_list;
  while (list != nullptr && *list != '\0') {
    char* end = nullptr;
    long number = std::strtol(list, &end, 10);
    if (end == list) return false;
    if (number == option) return true;
    list = *end == ',' ? end + 1 : end;
  }
  return false;
}

// Appends the option's line to the log, if one is asked for.
void logOption(CURLoption option, const char* outcome, long value) {
  if (log_path == nullptr) return;
  if (FILE* log = std::fopen(log_path, "a")) {
    if (outcome != nullptr) {
      std::fprintf(log, "%d %s\n", static_cast<int>(option), outcome);
    } else {
      std::fprintf(log, "%d %ld\n", static_cast<int>(option), value);
    }
    std::fclose(log);
  }
}

}  // namespace

extern "C" {

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  bool refused = refusedByName(option);
  for (const Introduced& newer : kNewer) {
    refused = refused || (newer.option == option && newer.version > posed_number);
  }
  if (refused) {
    logOption(option, "refused", 0);
    return CURLE_UNKNOWN_OPTION;
  }
  // The argument's type follows from the option's number, as in curl.h.
  va_list arguments;
  va_start(arguments, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    long value = va_arg(arguments, long);
    logOption(option, nullptr, value);
    code = real_setopt(handle, option, value);
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    logOption(option, "-", 0);
    code = real_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {  // data and function pointers, and blobs
    logOption(option, "-", 0);
    code = real_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return code;
}

curl_version_info_data* curl_version_info(CURLversion stamp) {
  // Only the version differs from the real library's own account.
  static curl_version_info_data info;
  info = *real_version_info(stamp);
  info.version = posed_text;
  info.version_num = posed_number;
  return &info;
}

}  // extern "C"
