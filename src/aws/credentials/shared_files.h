// The AWS shared config and credentials files: where they are, and how their INI-like text
// becomes profiles, [sso-session] sections and [services] sections with nested settings.
// Failures have code "ConfigurationError".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "aws/error.h"
#include "base/env.h"
#include "base/path.h"
#include "base/result.h"

namespace quillet::aws {

// One setting of a section. A setting written with an empty value and followed by more
// deeply indented "name = value" lines holds those as sub-settings instead of a value.
struct Property {
  std::string value;
  std::map<std::string, std::string> sub;  // sub-setting name (lower case) -> value
};

// The settings of one section by name. Setting names are case-insensitive and kept in lower
// case; section names keep their case.
using Section = std::map<std::string, Property>;

struct SharedFile {
  std::map<std::string, Section> profiles;
  std::map<std::string, Section> sso_sessions;  // [sso-session NAME], config file only
  std::map<std::string, Section> services;      // [services NAME], config file only
  // Sections of the config file that are skipped because they lack a known prefix, such as
  // "[dev]" (a profile there is written "[profile dev]"); kept to explain a missing profile.
  std::vector<std::string> skipped_sections;
};

enum class SharedFileKind { kConfig, kCredentials };

// Parses the text of a config file ("[default]", "[profile NAME]", "[sso-session NAME]",
// "[services NAME]") or a credentials file ("[NAME]", with no prefix). Lines starting with
// '#' or ';' are comments, as is the rest of a value from a '#' or ';' that follows white
// space. Sections named twice are merged and a later setting wins; in a config file
// "[profile default]" wins over "[default]". A malformed line fails with
// "<file_name>:<line>: <what is wrong>", never quoting the line, which may hold a secret.
base::Result<SharedFile, Error> ParseSharedFile(std::string_view text, SharedFileKind kind,
                                                std::string_view file_name);

struct SharedFilePaths {
  std::string config;       // AWS_CONFIG_FILE, or ~/.aws/config
  std::string credentials;  // AWS_SHARED_CREDENTIALS_FILE, or ~/.aws/credentials
};

// The two files' locations. A variable's value has its references expanded (ExpandVariables),
// then a leading "~" (ExpandHomeDirectory), as a service unit or a quoted .env line leaves them
// unexpanded. Fails only when a path starts with "~" and no AWS home directory is known
// (base::AwsHomeDirectory), naming the variable.
base::Result<SharedFilePaths, Error> SharedFileLocations(
    const base::EnvReader& env, base::PathStyle style = base::kNativePaths);

// `text` with $NAME (letters, digits, '_') and ${NAME} replaced by the variable's value. A
// reference to a variable that is not set stays as written, as does a "$" that starts neither.
std::string ExpandVariables(std::string_view text, const base::EnvReader& env);

// `path` with a leading "~" (alone, or before '/' or '\') replaced by the AWS home directory,
// which on Windows is %USERPROFILE% whatever HOME says; any other path is returned as it is.
// Under Windows rules the expanded path is written with backslashes throughout, without a
// doubled one after a home such as "H:\": "~/.aws/config" becomes "H:\.aws\config".
base::Result<std::string, Error> ExpandHomeDirectory(std::string_view path,
                                                     const base::EnvReader& env,
                                                     base::PathStyle style = base::kNativePaths);

// The file at `relative` ('/'-separated, such as ".aws/sso/cache/NAME.json") under the AWS home
// directory, named as ExpandHomeDirectory names "~/" + relative. Fails with the home lookup's
// own message when no AWS home directory is known.
base::Result<std::string, Error> AwsHomeFile(std::string_view relative, const base::EnvReader& env,
                                             base::PathStyle style = base::kNativePaths);

}  // namespace quillet::aws
