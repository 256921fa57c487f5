// The default credential chain: the providers a session asks, in the order AWS's tools ask
// them.
#pragma once

#include <memory>

#include "aws/client_settings.h"
#include "aws/credentials.h"
#include "base/env.h"

namespace quillet::aws {

// The chain for these settings: the environment's keys first.
std::unique_ptr<CredentialsProvider> DefaultCredentialChain(const base::EnvReader& env,
                                                            const ClientSettings& settings);

}  // namespace quillet::aws
