// POSIX streams already write bytes as given, and no caller needs the parent's name there.
#include "base/console.h"

namespace quillet::base {

void PrepareConsole() {}

std::optional<std::string> ParentProcessName() { return std::nullopt; }

}  // namespace quillet::base
