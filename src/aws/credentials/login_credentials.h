// Credentials of a console sign-in ("aws login"): a profile's login_session names a cache
// file that holds short-lived keys and the refresh token that renews them. Keys with more than
// five minutes left are used as they are; otherwise they are renewed at the Sign-In service
// and the cache file is rewritten.
#pragma once

#include <chrono>
#include <string>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/provider_context.h"

namespace quillet::aws {

// Keys closer than this to their expiry are renewed.
inline constexpr std::chrono::minutes kLoginRefreshWindow{5};

// How long a run waits for another run's renewal of the same session to finish.
inline constexpr std::chrono::seconds kLoginLockWait{5};

// How long a run that renewed without the lock, and was refused, waits for the run holding it:
// as long as that run's renewal may take (three attempts at Sign-In, each bounded by the 10 s
// connect time-out and the 15 s stall guard).
inline constexpr std::chrono::seconds kLoginRenewalWait{75};

// The credentials of `login_session` for `profile`. Reads the cache file; when its keys
// expire within kLoginRefreshWindow, takes the lock "<file>.lock" (waiting up to
// kLoginLockWait, then going on without it after a notice), reads the file again (another
// process may have renewed the keys meanwhile) and, if they still expire, renews them in the
// session's region and replaces the file (atomically, readable by its owner only) with every
// other member kept, before the lock is released. A refused renewal reads the file once more,
// since another run may have spent the refresh token first and written its keys; a run that
// went on without the lock first waits for it again (up to kLoginRenewalWait), so that the
// run holding it has written its keys back by then.
// Fails with code "LoginSessionError": the file missing, unreadable or incomplete (naming the
// file and the members; a file that another program holds is named without the advice to sign
// in again), or the renewal refused (with the AWS command line's text for the
// service's error code, the service's error as cause). Renewed keys that cannot be written back
// still serve: a notice names the file and the reason.
base::Result<Credentials, Error> LoginCredentials(const ProviderContext& context,
                                                  const std::string& profile,
                                                  const std::string& login_session);

}  // namespace quillet::aws
