#include "aws/credentials/credential_plan.h"
#include "base/text.h"

#include <algorithm>
#include <charconv>

namespace quillet::aws {
namespace {

using Kind = CredentialStep::Kind;

// The error of a shared file or profile that cannot be used as it is.
// Every text in the message from outside (paths, names, values) has its control characters
// escaped here.
Error configurationError(std::string message) {
  return Error{.code = "ConfigurationError", .message = base::EscapeControls(message)};
}

Error profileError(std::string_view profile, std::string_view what) {
  return configurationError("profile \"" + std::string(profile) + "\": " + std::string(what));
}

std::optional<std::string> sectionValue(const Section& section, std::string_view key) {
  auto it = section.find(std::string(key));
  if (it == section.end() || it->second.value.empty()) return std::nullopt;
  return it->second.value;
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

base::Result<RoleToAssume, Error> readRole(const Profile& profile) {
  RoleToAssume role;
  role.role_arn = profile.Get("role_arn").value_or("");
  role.role_session_name = profile.Get("role_session_name").value_or("");
  role.external_id = profile.Get("external_id").value_or("");
  role.mfa_serial = profile.Get("mfa_serial").value_or("");
  if (std::optional<std::string> text = profile.Get("duration_seconds")) {
    int seconds = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (ec != std::errc() || end != text->data() + text->size() || seconds < 1) {
      return profileError(profile.name, "duration_seconds must be a positive integer");
    }
    role.duration_seconds = seconds;
  }
  return role;
}

// Static keys need both the key ID and the secret; one without the other is an error.
base::Result<std::optional<CredentialStep>, Error> staticKeysStep(const Profile& profile) {
  std::optional<std::string> id = profile.Get("aws_access_key_id");
  std::optional<std::string> secret = profile.Get("aws_secret_access_key");
  if (!id && !secret) return std::optional<CredentialStep>();
  if (!id || !secret) {
    return profileError(profile.name,
                        id ? "aws_access_key_id is set without aws_secret_access_key"
                           : "aws_secret_access_key is set without aws_access_key_id");
  }
  CredentialStep step;
  step.kind = Kind::kStaticKeys;
  step.profile = profile.name;
  step.access_key_id = *id;
  step.secret_access_key = *secret;
  // aws_security_token is the older name of the session token, still written by some tools.
  step.session_token =
      profile.Get("aws_session_token").value_or(profile.Get("aws_security_token").value_or(""));
  step.account_id = profile.Get("aws_account_id").value_or("");
  return std::optional<CredentialStep>(std::move(step));
}

std::optional<Kind> credentialSourceKind(std::string_view name) {
  if (name == "Environment") return Kind::kEnvironment;
  if (name == "Ec2InstanceMetadata") return Kind::kEc2InstanceMetadata;
  if (name == "EcsContainer") return Kind::kEcsContainer;
  return std::nullopt;
}

bool hasSsoSettings(const Profile& profile) {
  for (const char* key : {"sso_session", "sso_start_url", "sso_account_id", "sso_role_name"}) {
    if (profile.Get(key)) return true;
  }
  return false;
}

// Fills start URL and region from the [sso-session] section the profile names; settings the
// profile repeats must agree with the section.
base::Result<void, Error> readSsoSession(const SharedConfig& files, const Profile& profile,
                                         SsoLogin& login) {
  auto it = files.config.sso_sessions.find(login.session_name);
  if (it == files.config.sso_sessions.end()) {
    return profileError(profile.name, "there is no [sso-session " + login.session_name +
                                          "] section in " + files.paths.config);
  }
  login.start_url = sectionValue(it->second, "sso_start_url").value_or("");
  login.region = sectionValue(it->second, "sso_region").value_or("");
  login.registration_scopes = sectionValue(it->second, "sso_registration_scopes").value_or("");
  for (const char* key : {"sso_start_url", "sso_region"}) {
    std::optional<std::string> own = profile.Get(key);
    std::optional<std::string> shared = sectionValue(it->second, key);
    if (own && shared && *own != *shared) {
      return profileError(
          profile.name,
          std::string(key) + " differs from the one in [sso-session " + login.session_name + "]");
    }
  }
  return {};
}

base::Result<CredentialStep, Error> ssoStep(const SharedConfig& files, const Profile& profile) {
  SsoLogin login;
  login.account_id = profile.Get("sso_account_id").value_or("");
  login.role_name = profile.Get("sso_role_name").value_or("");
  if (std::optional<std::string> session = profile.Get("sso_session")) {
    login.session_name = *session;
    if (auto status = readSsoSession(files, profile, login); !status.ok()) return status.error();
  } else {
    login.start_url = profile.Get("sso_start_url").value_or("");
    login.region = profile.Get("sso_region").value_or("");
  }
  std::vector<std::string> missing;
  if (login.start_url.empty()) missing.push_back("sso_start_url");
  if (login.region.empty()) missing.push_back("sso_region");
  if (login.account_id.empty()) missing.push_back("sso_account_id");
  if (login.role_name.empty()) missing.push_back("sso_role_name");
  if (!missing.empty()) {
    return profileError(profile.name, "IAM Identity Center settings lack " + joined(missing, ", "));
  }
  CredentialStep step;
  step.kind = Kind::kSso;
  step.profile = profile.name;
  step.sso = std::move(login);
  return step;
}

class Planner {
 public:
  explicit Planner(const SharedConfig& files) : files_(files) {}
  // Appends the steps that give `profile` its credentials; `source_of` names the profile
  // that uses it as source_profile ("" for the selected profile).
  base::Result<void, Error> Plan(const Profile& profile, const std::string& source_of);
  std::vector<CredentialStep> TakeSteps() { return std::move(steps_); }

 private:
  base::Result<void, Error> planRole(const Profile& profile);
  base::Result<void, Error> planSourceProfile(const Profile& profile, const std::string& source);
  bool keysInCredentialsFile(const std::string& name) const {
    auto it = files_.credentials.profiles.find(name);
    return it != files_.credentials.profiles.end() &&
           sectionValue(it->second, "aws_access_key_id").has_value();
  }
  void push(Kind kind, const Profile& profile) {
    CredentialStep step;
    step.kind = kind;
    step.profile = profile.name;
    steps_.push_back(std::move(step));
  }

  const SharedConfig& files_;
  std::vector<std::string> chain_;  // the profiles on the current source_profile chain
  std::vector<CredentialStep> steps_;
};

base::Result<void, Error> Planner::Plan(const Profile& profile, const std::string& source_of) {
  if (std::find(chain_.begin(), chain_.end(), profile.name) != chain_.end()) {
    return configurationError("source_profile chain loops: " + joined(chain_, " -> ") + " -> " +
                              profile.name);
  }
  chain_.push_back(profile.name);
  if (profile.Get("role_arn")) return planRole(profile);
  if (hasSsoSettings(profile)) {
    auto step = ssoStep(files_, profile);
    if (!step.ok()) return step.error();
    steps_.push_back(std::move(step).value());
    return {};
  }
  auto keys = staticKeysStep(profile);
  if (!keys.ok()) return keys.error();
  std::optional<std::string> login = profile.Get("login_session");
  std::optional<std::string> command = profile.Get("credential_process");
  // Keys from the credentials file come before a console sign-in and credential_process; keys
  // that only the config file holds come after them.
  if (keys.value() && ((!login && !command) || keysInCredentialsFile(profile.name))) {
    steps_.push_back(std::move(*keys.value()));
    return {};
  }
  if (login) {
    push(Kind::kLogin, profile);
    steps_.back().login_session = *login;
    return {};
  }
  if (command) {
    push(Kind::kProcess, profile);
    steps_.back().command = *command;
    steps_.back().account_id = profile.Get("aws_account_id").value_or("");
    return {};
  }
  if (source_of.empty()) return {};
  return profileError(profile.name,
                      "it is the source_profile of \"" + source_of + "\" but holds no credentials");
}

base::Result<void, Error> Planner::planRole(const Profile& profile) {
  auto role = readRole(profile);
  if (!role.ok()) return role.error();
  std::optional<std::string> source = profile.Get("source_profile");
  std::optional<std::string> credential_source = profile.Get("credential_source");
  if (source && credential_source) {
    return profileError(profile.name, "source_profile and credential_source exclude each other");
  }
  if (source) {
    if (auto status = planSourceProfile(profile, *source); !status.ok()) return status;
  } else if (credential_source) {
    std::optional<Kind> kind = credentialSourceKind(*credential_source);
    if (!kind) {
      return profileError(profile.name, "credential_source \"" + *credential_source +
                                            "\" is not Environment, Ec2InstanceMetadata or "
                                            "EcsContainer");
    }
    push(*kind, profile);
  } else if (std::optional<std::string> token_file = profile.Get("web_identity_token_file")) {
    push(Kind::kWebIdentity, profile);
    steps_.back().role = std::move(role).value();
    steps_.back().web_identity_token_file = *token_file;
    return {};
  } else {
    return profileError(profile.name,
                        "role_arn needs source_profile, credential_source or "
                        "web_identity_token_file");
  }
  push(Kind::kAssumeRole, profile);
  steps_.back().role = std::move(role).value();
  return {};
}

// A profile that names itself as its source uses its own static keys to assume its role.
base::Result<void, Error> Planner::planSourceProfile(const Profile& profile,
                                                     const std::string& source) {
  if (source == profile.name) {
    auto keys = staticKeysStep(profile);
    if (!keys.ok()) return keys.error();
    if (!keys.value()) {
      return profileError(profile.name,
                          "it is its own source_profile but has no aws_access_key_id and "
                          "aws_secret_access_key");
    }
    steps_.push_back(std::move(*keys.value()));
    return {};
  }
  auto found = FindProfile(files_, source);
  if (!found.ok() || !found.value().found) {
    return profileError(profile.name, "its source_profile \"" + source + "\" does not exist");
  }
  return Plan(found.value(), profile.name);
}

}  // namespace

base::Result<CredentialPlan, Error> PlanProfileCredentials(const SharedConfig& files,
                                                           std::string_view name) {
  auto profile = FindProfile(files, name);
  if (!profile.ok()) return profile.error();
  Planner planner(files);
  if (auto status = planner.Plan(profile.value(), ""); !status.ok()) return status.error();
  return CredentialPlan{planner.TakeSteps()};
}

}  // namespace quillet::aws
