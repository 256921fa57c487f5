#include "cli/list_value.h"

namespace quillet::cli {
namespace {

using Fields = std::vector<std::string>;

// Line breaks as a record reader sees them: "\r\n" becomes "\n", and a "\r" that ends the
// whole value is dropped.
std::string normaliseLineBreaks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    out.push_back(value[i]);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

// Reads a quoted field starting after its opening quote at `pos`. On success `pos` is at
// the character after the closing quote.
base::Status readQuoted(const std::string& text, std::size_t& pos, std::string& field) {
  while (true) {
    std::size_t quote = text.find('"', pos);
    if (quote == std::string::npos) {
      return base::Status::Error("a quoted field has no closing double quote");
    }
    field.append(text, pos, quote - pos);
    pos = quote + 1;
    if (pos < text.size() && text[pos] == '"') {
      field.push_back('"');
      ++pos;
      continue;
    }
    if (pos < text.size() && text[pos] != ',' && text[pos] != '\n') {
      return base::Status::Error("only a comma may follow the closing double quote of a field");
    }
    return base::Status::Ok();
  }
}

}  // namespace

base::Result<Fields> ReadListValue(std::string_view value) {
  if (value.empty()) return Fields{};
  std::string text = normaliseLineBreaks(value);
  std::size_t pos = text.find_first_not_of('\n');
  if (pos == std::string::npos) return base::Status::Error("the value holds only line breaks");

  Fields fields;
  while (true) {
    std::string field;
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      if (base::Status s = readQuoted(text, pos, field); !s.ok()) return s;
    } else {
      std::size_t end = text.find_first_of(",\n", pos);
      if (end == std::string::npos) end = text.size();
      field = text.substr(pos, end - pos);
      if (field.find('"') != std::string::npos) {
        return base::Status::Error("a double quote stands inside a field that is not quoted");
      }
      pos = end;
    }
    fields.push_back(std::move(field));
    if (pos >= text.size() || text[pos] == '\n') return fields;
    ++pos;  // the comma
  }
}

}  // namespace quillet::cli
