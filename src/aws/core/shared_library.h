// Libraries opened at their first use: the library is loaded for the rest of the process, its
// entry points are looked up by name, and every later call gets the first call's outcome.
#pragma once

#include <mutex>
#include <span>
#include <string>

#include "aws/error.h"
#include "base/platform.h"
#include "base/result.h"

namespace quillet::aws {

// Loads the library `name` (see base::LoadSharedLibrary); the error has `code` and the message
// "cannot load NAME" with the system's reason.
base::Result<void*, Error> OpenSharedLibrary(const char* name, std::string code,
                                             std::span<const char* const> load_switches = {});

// Looks up the entry points of one loaded library and remembers the first one it lacks.
class SymbolResolver {
 public:
  SymbolResolver(void* library, const char* library_name)
      : library_(library), library_name_(library_name) {}

  // Sets `function` to the entry point `name`, or to nullptr when the library lacks it.
  template <typename Function>
  void operator()(const char* name, Function& function) {
    function = reinterpret_cast<Function>(base::SharedLibrarySymbol(library_, name));
    if (function == nullptr && missing_ == nullptr) missing_ = name;
  }

  // Success when every entry point was found; else an error with `code` and the message
  // "NAME has no SYMBOL" for the first one missing.
  base::Result<void, Error> Outcome(std::string code) const;

 private:
  void* library_;
  const char* library_name_;
  const char* missing_ = nullptr;
};

// The Library that Open fills, opened by the first call of the process; every call returns the
// first call's outcome. Safe to call from several threads.
template <typename Library, base::Result<void, Error> (*Open)(Library&)>
base::Result<const Library*, Error> OpenOnce() {
  static std::once_flag once;
  static Library library{};
  static base::Result<void, Error> outcome;
  std::call_once(once, [] { outcome = Open(library); });
  if (!outcome.ok()) return outcome.error();
  return &library;
}

}  // namespace quillet::aws
