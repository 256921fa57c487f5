// Where the portable Linux program finds the trusted certificates of the system it runs on when
// no CA bundle is named: its OpenSSL and libcurl carry no default of their own.
#pragma once

#include <span>
#include <string>

#include "aws/core/client_settings.h"
#include "aws/error.h"
#include "base/env.h"
#include "base/result.h"
#include "base/system.h"

namespace quillet::aws {

// The bundle files each family of distributions keeps, in the order they are tried:
// Debian/Ubuntu/Alpine/Arch, RHEL/Fedora/Amazon Linux, openSUSE, the extracted trust of
// RHEL 7+, Alpine's and the BSDs' short name.
std::span<const char* const> SystemCaBundlePlaces();

// Fills client.ca_bundle (the file, its bytes in ca_bundle_pem, ca_bundle_setting saying where
// the name came from) and client.ca_directory from SSL_CERT_FILE and SSL_CERT_DIR when either is
// set, else from the first of SystemCaBundlePlaces that exists. A file is read at most
// kMaxCaBundleBytes through the system's checked read; one that exists but cannot be read
// fails with code "ConfigurationError", naming it. When nothing is found, client.ca_missing says
// so, naming the places tried, for the transport to refuse HTTPS with.
base::Result<void, Error> FindSystemCaBundle(base::System& system, const base::EnvReader& env,
                                             ClientSettings& client);

}  // namespace quillet::aws
