// INI files: "[section]" headers, "key = value" or "key: value" entries, whole-line comments
// starting with ";" or "#", and values continued on lines indented deeper than their key.
// Entries before the first section belong to a nameless one.
#include <string>

#include "base/ascii.h"
#include "config/reader_support.h"
#include "config/readers.h"

namespace quillet::config {
namespace {

std::string_view trim(std::string_view s) { return base::TrimAscii(s, " \t\r"); }

// Checks a "[name]" header, optionally followed by a comment.
bool validSection(std::string_view line) {
  std::size_t close = line.find(']');
  if (close == std::string_view::npos || trim(line.substr(1, close - 1)).empty()) return false;
  std::string_view rest = trim(line.substr(close + 1));
  return rest.empty() || rest.front() == ';' || rest.front() == '#';
}

// Checks a "key = value" or "key: value" entry: a separator with a key before it.
bool validEntry(std::string_view line) {
  std::size_t separator = line.find_first_of("=:");
  return separator != std::string_view::npos && !trim(line.substr(0, separator)).empty();
}

}  // namespace

base::Status ParseIni(std::string_view text) {
  if (auto size = CheckDocumentSize("ini", text); !size.ok()) return size;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Indent of the entry whose value may continue on the next lines; -1 when there is none.
  std::ptrdiff_t entry_indent = -1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    std::size_t start = pos;
    pos = end + 1;
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    auto indent = static_cast<std::ptrdiff_t>(raw.find_first_not_of(" \t"));
    if (line.front() == ';' || line.front() == '#') continue;
    if (entry_indent >= 0 && indent > entry_indent) continue;
    if (line.front() == '[') {
      if (!validSection(line)) return ReaderError("ini", text, start, "malformed section header");
      entry_indent = -1;
      continue;
    }
    if (!validEntry(line)) return ReaderError("ini", text, start, "expected key = value");
    entry_indent = indent;
  }
  return base::Status::Ok();
}

}  // namespace quillet::config
