/*
 * Turns a failed library load or a missing entry point into an Error that carries the caller's
 * code.
 */
#include "aws/core/shared_library.h"

#include <utility>

namespace quillet::aws {

base::Result<void*, Error> OpenSharedLibrary(const char* name, std::string code,
                                             std::span<const char* const> load_switches) {
  base::Result<void*> library = base::LoadSharedLibrary(name, load_switches);
  if (!library.ok()) return Error{.code = std::move(code), .message = library.error().message()};
  return library.value();
}

base::Result<void, Error> SymbolResolver::Outcome(std::string code) const {
  // missing_ stays null until a lookup fails, so a resolver that was asked for nothing also
  // reports success.
  if (missing_ == nullptr) return {};
  return Error{.code = std::move(code),
               .message = std::string(library_name_) + " has no " + missing_};
}

}  // namespace quillet::aws
