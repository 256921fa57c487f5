#include "cli/option.h"

#include <algorithm>
#include <utility>

#include "cli/list_value.h"

namespace quillet::cli {
namespace {

base::Result<bool> parseBoolean(std::string_view value) {
  for (std::string_view word : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == word) return true;
  }
  for (std::string_view word : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == word) return false;
  }
  return base::Status::Error("expected true or false");
}

}  // namespace

Option BooleanOption(std::string name, char letter, std::string help, bool default_value) {
  return {std::move(name), letter, std::move(help), default_value};
}

Option TextOption(std::string name, char letter, std::string help, std::string default_value) {
  return {std::move(name), letter, std::move(help), std::move(default_value)};
}

Option TextListOption(std::string name, char letter, std::string help,
                      std::vector<std::string> default_value) {
  return {std::move(name), letter, std::move(help), std::move(default_value)};
}

bool IsEmptyValue(const OptionValue& value) {
  if (auto* b = std::get_if<bool>(&value)) return !*b;
  if (auto* s = std::get_if<std::string>(&value)) return s->empty();
  return std::get<std::vector<std::string>>(value).empty();
}

void OptionSet::Add(const Option& option) {
  if (Find(option.name) != nullptr) return;
  Entry e{option, option.default_value, false};
  if (option.letter != 0 && FindLetter(static_cast<unsigned char>(option.letter)) != nullptr) {
    e.option.letter = 0;
  }
  entries_.push_back(std::move(e));
}

const Option* OptionSet::Find(std::string_view name) const {
  const Entry* e = entry(name);
  return e ? &e->option : nullptr;
}

const Option* OptionSet::FindLetter(char32_t letter) const {
  for (const Entry& e : entries_) {
    if (e.option.letter != 0 && static_cast<unsigned char>(e.option.letter) == letter) {
      return &e.option;
    }
  }
  return nullptr;
}

base::Status OptionSet::Store(const Option& option, std::string_view value) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return &e.option == &option; });
  if (it == entries_.end()) return base::Status::Error("option not in this set");
  Entry& e = *it;
  switch (option.kind()) {
    case OptionKind::kBoolean: {
      base::Result<bool> b = parseBoolean(value);
      if (!b.ok()) return b.error();
      e.value = b.value();
      break;
    }
    case OptionKind::kText:
      e.value = std::string(value);
      break;
    case OptionKind::kTextList: {
      base::Result<std::vector<std::string>> fields = ReadListValue(value);
      if (!fields.ok()) return fields.error();
      auto& list = std::get<std::vector<std::string>>(e.value);
      if (!e.given) list.clear();
      list.insert(list.end(), fields.value().begin(), fields.value().end());
      break;
    }
  }
  e.given = true;
  return base::Status::Ok();
}

bool OptionSet::Bool(std::string_view name) const {
  const Entry* e = entry(name);
  const bool* b = e ? std::get_if<bool>(&e->value) : nullptr;
  return b && *b;
}

const std::string& OptionSet::Text(std::string_view name) const {
  static const std::string kEmpty;
  const Entry* e = entry(name);
  const std::string* s = e ? std::get_if<std::string>(&e->value) : nullptr;
  return s ? *s : kEmpty;
}

std::vector<std::string> OptionSet::List(std::string_view name) const {
  const Entry* e = entry(name);
  const auto* list = e ? std::get_if<std::vector<std::string>>(&e->value) : nullptr;
  if (!list || (list->size() == 1 && list->front().empty())) return {};
  return *list;
}

bool OptionSet::Given(std::string_view name) const {
  const Entry* e = entry(name);
  return e && e->given;
}

int OptionSet::GivenCount() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.given; }));
}

std::vector<const Option*> OptionSet::Options() const {
  std::vector<const Option*> out;
  for (const Entry& e : entries_) out.push_back(&e.option);
  return out;
}

const OptionSet::Entry* OptionSet::entry(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.option.name == name) return &e;
  }
  return nullptr;
}

}  // namespace quillet::cli
