#include "config/formats.h"

#include <string>

#include "base/path.h"
#include "base/text.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

using Reader = base::Status (*)(std::string_view);

struct TypeReader {
  std::string_view type;
  Reader reader;
};

constexpr TypeReader kReaders[] = {
    {"json", ParseJson},
    {"toml", ParseToml},
    {"yaml", ParseYaml},
    {"yml", ParseYaml},
    {"properties", ParseProperties},
    {"props", ParseProperties},
    {"prop", ParseProperties},
    {"hcl", ParseHcl},
    {"tfvars", ParseHcl},
    {"dotenv", ParseDotenv},
    {"env", ParseDotenv},
    {"ini", ParseIni},
};

constexpr bool readersFollowExtensions() {
  if (std::size(kReaders) != kExtensions.size()) return false;
  for (std::size_t i = 0; i < kExtensions.size(); ++i) {
    if (kReaders[i].type != kExtensions[i]) return false;
  }
  return true;
}
static_assert(readersFollowExtensions());

Reader readerFor(std::string_view type) {
  for (const TypeReader& entry : kReaders) {
    if (entry.type == type) return entry.reader;
  }
  return nullptr;
}

}  // namespace

std::string_view FileType(std::string_view path) {
  std::string_view name = base::BaseName(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool IsSupportedType(std::string_view type) { return readerFor(type) != nullptr; }

base::Status ParseByType(std::string_view type, std::string_view text) {
  Reader reader = readerFor(type);
  if (reader == nullptr) {
    return base::Status::Error("unsupported config type \"" + base::EscapeControls(type) + "\"");
  }
  return reader(text);
}

}  // namespace quillet::config
