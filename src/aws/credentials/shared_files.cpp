#include "aws/credentials/shared_files.h"

#include <optional>

#include "base/ascii.h"
#include "base/text.h"
#include "base/utf8.h"

namespace quillet::aws {
namespace {

// The error of a shared file or profile that cannot be used as it is.
// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error configurationError(std::string message) {
  return Error{.code = "ConfigurationError", .message = base::EscapeControls(message)};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

size_t indentOf(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && isBlank(line[n])) ++n;
  return n;
}

// A '#' or ';' after white space starts a comment; one glued to the text belongs to the
// value, so "secret;part" stays whole.
std::string_view stripInlineComment(std::string_view value) {
  for (size_t i = 1; i < value.size(); ++i) {
    if ((value[i] == '#' || value[i] == ';') && isBlank(value[i - 1])) return value.substr(0, i);
  }
  return value;
}

// If `name` is "<prefix><blanks><rest>", the trimmed rest; otherwise nullopt.
std::optional<std::string_view> afterPrefix(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
      !isBlank(name[prefix.size()])) {
    return std::nullopt;
  }
  return base::TrimAscii(name.substr(prefix.size()));
}

struct Setting {
  std::string name;
  std::string value;
};

class Parser {
 public:
  Parser(SharedFileKind kind, std::string_view file_name) : kind_(kind), file_name_(file_name) {}

  base::Result<void, Error> Line(std::string_view line);
  SharedFile Finish();

 private:
  Error fail(std::string_view what) const {
    return configurationError(std::string(file_name_) + ":" + std::to_string(line_number_) + ": " +
                              std::string(what));
  }
  base::Result<void, Error> header(std::string_view text);
  base::Result<void, Error> selectSection(std::string_view name);
  base::Result<void, Error> continuation(std::string_view text);
  base::Result<void, Error> property(std::string_view text, size_t indent);
  base::Result<Setting, Error> splitSetting(std::string_view text, std::string_view kind) const;

  SharedFileKind kind_;
  std::string_view file_name_;
  int line_number_ = 0;
  SharedFile file_;
  Section bare_default_;  // "[default]" in a config file, used unless "[profile default]" exists
  bool bare_default_seen_ = false;
  bool prefixed_default_ = false;
  Section skipped_;               // receives the settings of skipped sections
  Section* section_ = nullptr;    // null before the first section header
  Property* property_ = nullptr;  // the setting that indented lines continue
  size_t property_indent_ = 0;
};

base::Result<void, Error> Parser::Line(std::string_view line) {
  ++line_number_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view text = base::TrimAscii(line);
  if (text.empty() || text.front() == '#' || text.front() == ';') return {};
  size_t indent = indentOf(line);
  if (property_ != nullptr && indent > property_indent_) return continuation(text);
  if (text.front() == '[') return header(text);
  return property(text, indent);
}

base::Result<void, Error> Parser::header(std::string_view text) {
  size_t close = text.find(']');
  if (close == std::string_view::npos) return fail("section header has no closing ']'");
  std::string_view rest = base::TrimAscii(text.substr(close + 1));
  if (!rest.empty() && rest.front() != '#' && rest.front() != ';') {
    return fail("unexpected text after the section header");
  }
  std::string_view name = base::TrimAscii(text.substr(1, close - 1));
  if (name.empty()) return fail("section header has no name");
  property_ = nullptr;
  return selectSection(name);
}

base::Result<void, Error> Parser::selectSection(std::string_view name) {
  if (kind_ == SharedFileKind::kCredentials) {
    section_ = &file_.profiles[std::string(name)];
    return {};
  }
  std::optional<std::string_view> rest;
  std::map<std::string, Section>* group = nullptr;
  if (name == "default") {
    bare_default_seen_ = true;
    section_ = &bare_default_;
    return {};
  }
  if ((rest = afterPrefix(name, "profile"))) {
    group = &file_.profiles;
    if (*rest == "default") prefixed_default_ = true;
  } else if ((rest = afterPrefix(name, "sso-session"))) {
    group = &file_.sso_sessions;
  } else if ((rest = afterPrefix(name, "services"))) {
    group = &file_.services;
  } else {
    file_.skipped_sections.emplace_back(name);
    section_ = &skipped_;
    return {};
  }
  // A name may be quoted, so that it can hold blanks: [profile "dev team"] is "dev team".
  if (rest->size() >= 2 && rest->front() == '"' && rest->back() == '"') {
    *rest = rest->substr(1, rest->size() - 2);
  }
  if (rest->empty()) return fail("section header has no name after its prefix");
  section_ = &(*group)[std::string(*rest)];
  return {};
}

// A setting's name ends at the first '=' or ':', as in every INI reader of the AWS tools.
base::Result<Setting, Error> Parser::splitSetting(std::string_view text,
                                                  std::string_view kind) const {
  size_t eq = text.find_first_of("=:");
  if (eq == std::string_view::npos) {
    return fail("expected a " + std::string(kind) + " written as name = value");
  }
  std::string_view name = base::TrimAscii(text.substr(0, eq));
  if (name.empty()) {
    return fail(std::string(kind) + " has no name before '" + std::string(1, text[eq]) + "'");
  }
  std::string_view value = base::TrimAscii(stripInlineComment(text.substr(eq + 1)));
  return Setting{base::AsciiLower(name), std::string(value)};
}

base::Result<void, Error> Parser::property(std::string_view text, size_t indent) {
  if (section_ == nullptr) return fail("setting appears before any section header");
  auto setting = splitSetting(text, "setting");
  if (!setting.ok()) return setting.error();
  Property& target = (*section_)[setting.value().name];
  target = Property{std::move(setting.value().value), {}};
  property_ = &target;
  property_indent_ = indent;
  return {};
}

// An indented line continues the setting above: a sub-setting when that setting's value is
// empty, otherwise one more line of its value.
base::Result<void, Error> Parser::continuation(std::string_view text) {
  if (!property_->value.empty()) {
    property_->value += '\n';
    property_->value += text;
    return {};
  }
  auto setting = splitSetting(text, "sub-setting");
  if (!setting.ok()) return setting.error();
  property_->sub[setting.value().name] = std::move(setting.value().value);
  return {};
}

SharedFile Parser::Finish() {
  if (bare_default_seen_ && !prefixed_default_) {
    file_.profiles["default"] = std::move(bare_default_);
  }
  return std::move(file_);
}

}  // namespace

base::Result<SharedFile, Error> ParseSharedFile(std::string_view text, SharedFileKind kind,
                                                std::string_view file_name) {
  Parser parser(kind, file_name);
  if (base::LooksLikeUtf16(text)) {
    return configurationError(std::string(file_name) + " is UTF-16; save it as UTF-8");
  }
  // Windows editors may start a UTF-8 file with a byte-order mark; it is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (auto status = parser.Line(line); !status.ok()) return status.error();
  }
  return parser.Finish();
}

namespace {

bool startsWithHome(std::string_view path) {
  return !path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/' || path[1] == '\\');
}

// `rest` (the path after its "~") appended to `home`.
std::string underHome(std::string home, std::string_view rest, base::PathStyle style) {
  if (!style.windows) return home + std::string(rest);
  if (!home.empty() && base::IsPathSeparator(home.back(), style) && !rest.empty()) {
    rest.remove_prefix(1);
  }
  for (char c : rest) home += base::IsPathSeparator(c, style) ? style.separator : c;
  return home;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The location a file variable names: references expanded (ExpandVariables), then a leading "~".
base::Result<std::string, Error> fileLocation(std::string_view variable, std::string_view fallback,
                                              const base::EnvReader& env, base::PathStyle style) {
  std::string value = base::GetEnvOrEmpty(variable, env);
  if (value.empty()) return ExpandHomeDirectory(fallback, env, style);
  auto path = ExpandHomeDirectory(ExpandVariables(value, env), env, style);
  if (!path.ok()) {
    Error error = path.error();
    error.message = std::string(variable) + ": " + error.message;
    return error;
  }
  return path;
}

}  // namespace

std::string ExpandVariables(std::string_view text, const base::EnvReader& env) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t dollar = text.find('$', i);
    out += text.substr(i, dollar == std::string_view::npos ? dollar : dollar - i);
    if (dollar == std::string_view::npos) break;
    size_t name_start = dollar + 1;
    size_t end = name_start;  // one past the reference
    std::string_view name;
    if (name_start < text.size() && text[name_start] == '{') {
      size_t close = text.find('}', name_start + 1);
      if (close != std::string_view::npos) {
        name = text.substr(name_start + 1, close - name_start - 1);
        end = close + 1;
      }
    } else {
      while (end < text.size() && isNameChar(text[end])) ++end;
      name = text.substr(name_start, end - name_start);
    }
    std::optional<std::string> value = name.empty() ? std::nullopt : env(name);
    if (value) {
      out += *value;
      i = end;
    } else {
      out += '$';
      i = dollar + 1;
    }
  }
  return out;
}

base::Result<std::string, Error> ExpandHomeDirectory(std::string_view path,
                                                     const base::EnvReader& env,
                                                     base::PathStyle style) {
  if (!startsWithHome(path)) return std::string(path);
  auto home = base::AwsHomeDirectory(env, style);
  if (!home.ok()) {
    return configurationError("cannot expand ~ in " + std::string(path) + ": " +
                              home.error().message());
  }
  return underHome(std::move(home).value(), path.substr(1), style);
}

base::Result<std::string, Error> AwsHomeFile(std::string_view relative, const base::EnvReader& env,
                                             base::PathStyle style) {
  auto home = base::AwsHomeDirectory(env, style);
  if (!home.ok()) return configurationError(home.error().message());
  return underHome(std::move(home).value(), "/" + std::string(relative), style);
}

base::Result<SharedFilePaths, Error> SharedFileLocations(const base::EnvReader& env,
                                                         base::PathStyle style) {
  auto config_path = fileLocation("AWS_CONFIG_FILE", "~/.aws/config", env, style);
  if (!config_path.ok()) return config_path.error();
  auto credentials_path =
      fileLocation("AWS_SHARED_CREDENTIALS_FILE", "~/.aws/credentials", env, style);
  if (!credentials_path.ok()) return credentials_path.error();
  return SharedFilePaths{std::move(config_path).value(), std::move(credentials_path).value()};
}

}  // namespace quillet::aws
