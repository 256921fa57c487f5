// The default credential chain: the providers a session asks, in the order AWS's tools ask
// them, and the context they share.
#pragma once

#include <memory>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/provider_context.h"

namespace quillet::aws {

// Environment keys; web identity from the environment; the selected profile; the container
// endpoint; the EC2 instance metadata service. The first credentials found win; a source
// that is configured but fails ends the search with its error.
std::unique_ptr<CredentialsProvider> DefaultCredentialChain(const ProviderContext& context);

// A context for the process: the system given (and its retry hooks), the session's
// configuration, the providers' transport (not the session's own) and a metadata transport
// with short time-outs.
ProviderContext ProcessProviderContext(std::shared_ptr<base::System> system,
                                       std::shared_ptr<const SessionConfig> config,
                                       std::shared_ptr<Transport> transport);

}  // namespace quillet::aws
