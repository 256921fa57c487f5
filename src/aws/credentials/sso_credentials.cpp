#include "aws/credentials/sso_credentials.h"

#include <utility>

#include "aws/core/rfc3339.h"
#include "aws/credentials/cache_file.h"
#include "aws/credentials/sso_cache.h"
#include "aws/credentials/sso_portal.h"
#include "base/log.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

std::string loginHint(const std::string& profile) {
  return "; run \"aws sso login --profile " + profile + "\" to log in again";
}

Error tokenError(const std::string& profile, const std::string& what) {
  return Error{
      .code = "SSOTokenError",
      .message = base::EscapeControls("profile \"" + profile + "\": " + what + loginHint(profile))};
}

// Only the sso-session form keeps a client registration with which to refresh.
bool refreshable(const SsoLogin& login, const SsoToken& token,
                 std::chrono::system_clock::time_point now) {
  return !login.session_name.empty() && !token.refresh_token.empty() && !token.client_id.empty() &&
         !token.client_secret.empty() &&
         (!token.registration_expires_at || now < *token.registration_expires_at);
}

// Refreshes a token near its expiry when it can; a failed refresh leaves the old token,
// which still serves until it expires.
base::Result<SsoToken, Error> freshToken(const ProviderContext& context, const SsoLogin& login,
                                         const std::string& path, SsoCacheFile file) {
  SsoToken& token = file.token;
  auto now = context.clock();
  if (now + kSsoRefreshWindow < token.expires_at || !refreshable(login, token, now)) return token;
  auto oidc_url = SsoOidcUrl(context, login.region);
  if (!oidc_url.ok()) return oidc_url.error();
  auto refreshed = RefreshSsoToken(context, oidc_url.value(), token);
  if (!refreshed.ok()) {
    if (now < token.expires_at) return token;
    return refreshed.error();
  }
  // The refreshed token works whether or not it could be saved for the next run.
  SaveCacheFile(*context.system, path, UpdatedSsoCache(file.text, refreshed.value()),
                "the refreshed IAM Identity Center token", "it serves this run only");
  return refreshed;
}

}  // namespace

base::Result<Credentials, Error> SsoCredentials(const ProviderContext& context,
                                                const std::string& profile, const SsoLogin& login) {
  auto path = SsoTokenCachePath(login.CacheKey(), context.env());
  if (!path.ok()) return tokenError(profile, "no token cache: " + path.error().message);
  auto cached = LoadSsoToken(*context.system, path.value());
  if (!cached.ok()) {
    // Held by another program, the file is not at fault: logging in again would not help.
    if (cached.error().code == kCacheFileInUse) {
      return Error{.code = "SSOTokenError",
                   .message = base::EscapeControls("profile \"" + profile + "\": ") +
                              cached.error().message};
    }
    return tokenError(profile, cached.error().message);
  }
  auto token = freshToken(context, login, path.value(), std::move(cached).value());
  if (!token.ok()) {
    Error error =
        WrapError("SSOTokenError",
                  "profile \"" + profile + "\": the IAM Identity Center token in " + path.value() +
                      " has expired and could not be refreshed" + loginHint(profile),
                  token.error());
    return error;
  }
  if (context.clock() >= token.value().expires_at) {
    return tokenError(profile, "the IAM Identity Center token in " + path.value() + " expired at " +
                                   FormatRfc3339(token.value().expires_at));
  }
  auto portal_url = SsoPortalUrl(context, login.region);
  if (!portal_url.ok()) return portal_url.error();
  auto credentials =
      GetRoleCredentials(context, portal_url.value(), login, token.value().access_token);
  if (credentials.ok()) return credentials;
  const Error& cause = credentials.error();
  if (cause.status_code == 401 || cause.code == "UnauthorizedException") {
    return WrapError("SSOTokenError",
                     "profile \"" + profile +
                         "\": the IAM Identity Center portal refused the token in " + path.value() +
                         loginHint(profile),
                     cause);
  }
  return WrapError("SSOError",
                   "profile \"" + profile + "\": cannot get the credentials of role " +
                       login.role_name + " in account " + login.account_id,
                   cause);
}

}  // namespace quillet::aws
