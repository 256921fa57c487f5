#include "aws/credentials/login_credentials.h"

#include <utility>

#include "aws/credentials/login_cache.h"
#include "aws/credentials/signin.h"
#include "base/log.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

constexpr char kCode[] = "LoginSessionError";

std::string label(const std::string& profile) {
  return "profile \"" + base::EscapeControls(profile) + "\": ";
}

Error sessionError(const std::string& profile, const std::string& what) {
  return Error{.code = kCode,
               .message = label(profile) + base::EscapeControls(what) +
                          "; run \"aws login --profile " + base::EscapeControls(profile) +
                          "\" to sign in again"};
}

bool fresh(const ProviderContext& context, const LoginToken& token) {
  return context.clock() + kLoginRefreshWindow < *token.credentials.expiration;
}

// The AWS command line's words for the Sign-In service's error codes.
std::string refusalText(const Error& error) {
  if (error.code == "TOKEN_EXPIRED") {
    return "Your session has expired. Please reauthenticate using 'aws login'.";
  }
  if (error.code == "USER_CREDENTIALS_CHANGED") {
    return "Unable to refresh login credentials because of a change in your password. Please "
           "reauthenticate with your new password using 'aws login'.";
  }
  if (error.code == "INSUFFICIENT_PERMISSIONS") {
    return "Unable to create or refresh login credentials due to insufficient permissions. You "
           "may be missing permission for the 'signin:CreateOAuth2Token' action.";
  }
  return "An unspecified error happened when resolving AWS credentials or refreshing a login "
         "session profile.";
}

base::Result<LoginCacheFile, Error> load(const std::string& profile, const std::string& path,
                                         const base::FileReader& read) {
  auto file = LoadLoginToken(path, read);
  if (!file.ok()) return sessionError(profile, file.error().message);
  return std::move(file).value();
}

}  // namespace

base::Result<Credentials, Error> LoginCredentials(const ProviderContext& context,
                                                  const std::string& profile,
                                                  const std::string& login_session,
                                                  const base::FileReader& read) {
  auto path = LoginCachePath(login_session, context.env);
  if (!path.ok()) return sessionError(profile, "no login cache: " + path.error().message);
  auto file = load(profile, path.value(), read);
  if (!file.ok()) return file.error();
  if (fresh(context, file.value().token)) return std::move(file.value().token.credentials);
  // Another process may have renewed the keys since.
  file = load(profile, path.value(), read);
  if (!file.ok()) return file.error();
  if (fresh(context, file.value().token)) return std::move(file.value().token.credentials);

  auto url = SignInUrl(context, context.config->client.region);
  if (!url.ok()) {
    return WrapError(kCode, label(profile) + "cannot refresh the login session", url.error());
  }
  auto refreshed = RefreshLoginToken(context, url.value(), file.value().token);
  if (!refreshed.ok()) {
    return WrapError(kCode, label(profile) + refusalText(refreshed.error()), refreshed.error());
  }
  base::Status stored = base::ReplaceFileAtomically(
      path.value(), UpdatedLoginCache(file.value().text, refreshed.value()));
  if (!stored.ok()) {
    // Sign-In has already spent the old refresh token, so failing here would lose the new keys
    // too: they carry this run, and the next run finds the file as it was.
    base::LogNotice(base::EscapeControls(label(profile) +
                                         "the renewed login session cannot be saved (" +
                                         stored.message() + "); its keys serve this run only"));
  }
  return std::move(refreshed.value().credentials);
}

}  // namespace quillet::aws
