// Options of commands and the option set of a running command.
// An Option describes one option (long name, optional letter, kind, default, help text);
// an OptionSet holds the options a running command accepts, with their current values and
// given marks, and stores values by kind as the parser meets them.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace quillet::cli {

enum class OptionKind { kBoolean = 0, kText = 1, kTextList = 2 };

// A value of each kind, in the order of OptionKind.
using OptionValue = std::variant<bool, std::string, std::vector<std::string>>;

struct Option {
  std::string name;           // long name, used as --name
  char letter = 0;            // one-letter name used as -x; 0 when there is none
  std::string help;           // help text shown in the option lines
  OptionValue default_value;  // also decides the kind
  bool file_value = false;    // the value names a file: shell completion offers file names

  OptionKind kind() const { return static_cast<OptionKind>(default_value.index()); }
};

Option BooleanOption(std::string name, char letter, std::string help, bool default_value = false);
Option TextOption(std::string name, char letter, std::string help, std::string default_value = {});
Option TextListOption(std::string name, char letter, std::string help,
                      std::vector<std::string> default_value = {});

// True when the value is the kind's empty value: false, "" or an empty list.
bool IsEmptyValue(const OptionValue& value);

class OptionSet {
 public:
  // Adds an option with its default value. An option whose long name is already held is
  // ignored; one whose letter is already taken is added without its letter.
  void Add(const Option& option);

  // The option of that long name or letter, or nullptr.
  const Option* Find(std::string_view name) const;
  const Option* FindLetter(char32_t letter) const;

  // Stores a value met on the command line for a held option and sets its given mark.
  // Booleans take 1 t T TRUE true True / 0 f F FALSE false False; lists read the value as
  // one record (list_value.h), replacing the default the first time and appending later;
  // texts keep the last value. A refused value fails with a short reason and stores nothing.
  base::Status Store(const Option& option, std::string_view value);

  // Values by long name; the kind's empty value when no option of that name and kind is
  // held. A list made of one single empty field reads back as an empty list.
  bool Bool(std::string_view name) const;
  const std::string& Text(std::string_view name) const;
  std::vector<std::string> List(std::string_view name) const;

  // Whether the option has met a value on the command line.
  bool Given(std::string_view name) const;
  // The number of distinct held options that carry the given mark.
  int GivenCount() const;

  // The held options, in the order they were added.
  std::vector<const Option*> Options() const;

 private:
  struct Entry {
    Option option;
    OptionValue value;
    bool given = false;
  };
  const Entry* entry(std::string_view name) const;

  std::vector<Entry> entries_;
};

}  // namespace quillet::cli
