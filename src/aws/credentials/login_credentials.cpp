#include "aws/credentials/login_credentials.h"

#include <utility>

#include "aws/credentials/cache_file.h"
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

base::Result<LoginCacheFile, Error> load(const ProviderContext& context, const std::string& profile,
                                         const std::string& path) {
  auto file = LoadLoginToken(*context.system, path);
  if (!file.ok()) {
    // Held by another program, the file is not at fault: signing in again would not help.
    if (file.error().code == kCacheFileInUse) {
      return Error{.code = kCode, .message = label(profile) + file.error().message};
    }
    return sessionError(profile, file.error().message);
  }
  return std::move(file).value();
}

// The lock that makes runs renew one session in turn; an empty one (after a notice) when it
// cannot be had in time, for a run must not wait on another for ever.
base::FileLock lockSession(const ProviderContext& context, const std::string& profile,
                           const std::string& path) {
  auto lock = context.system->LockFile(path + ".lock", kLoginLockWait);
  if (lock.ok()) return std::move(lock).value();
  base::LogNotice(base::EscapeControls(label(profile) +
                                       "the login session is renewed without its lock (" +
                                       lock.error().message() + ")"));
  return base::FileLock();
}

// The session's lock once the run that holds it has let it go (its renewal written back, or
// given up), waiting at most kLoginRenewalWait; an empty one when the wait runs out.
base::FileLock awaitRenewal(const ProviderContext& context, const std::string& path) {
  auto lock = context.system->LockFile(path + ".lock", kLoginRenewalWait);
  return lock.ok() ? std::move(lock).value() : base::FileLock();
}

}  // namespace

base::Result<Credentials, Error> LoginCredentials(const ProviderContext& context,
                                                  const std::string& profile,
                                                  const std::string& login_session) {
  auto path = LoginCachePath(login_session, context.env());
  if (!path.ok()) return sessionError(profile, "no login cache: " + path.error().message);
  auto file = load(context, profile, path.value());
  if (!file.ok()) return file.error();
  if (fresh(context, file.value().token)) return std::move(file.value().token.credentials);

  base::FileLock lock = lockSession(context, profile, path.value());
  // Another process may have renewed the keys while this one waited.
  file = load(context, profile, path.value());
  if (!file.ok()) return file.error();
  if (fresh(context, file.value().token)) return std::move(file.value().token.credentials);

  auto url = SignInUrl(context, context.config->client.region);
  if (!url.ok()) {
    return WrapError(kCode, label(profile) + "cannot refresh the login session", url.error());
  }
  auto refreshed = RefreshLoginToken(context, url.value(), file.value().token);
  if (!refreshed.ok()) {
    // Another run may have spent the refresh token first. A run that went on without the
    // lock waits for the run that holds it to write its keys back before reading the file.
    if (!lock.held()) {
      lock = awaitRenewal(context, path.value());
      lock.Release();
    }
    auto again = load(context, profile, path.value());
    if (again.ok() && fresh(context, again.value().token)) {
      return std::move(again.value().token.credentials);
    }
    return WrapError(kCode, label(profile) + refusalText(refreshed.error()), refreshed.error());
  }
  // Sign-In has already spent the old refresh token, so failing here would lose the new keys
  // too: they carry this run, and the next run finds the file as it was.
  SaveCacheFile(*context.system, path.value(),
                UpdatedLoginCache(file.value().text, refreshed.value()),
                label(profile) + "the renewed login session", "its keys serve this run only");
  return std::move(refreshed.value().credentials);
}

}  // namespace quillet::aws
