// What the container credentials endpoint and the EC2 instance metadata service share: a
// transport that gives up quickly and bypasses proxies, and the JSON document in which both
// hand out credentials.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "aws/core/client_settings.h"
#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// Connecting and the whole exchange each get this long; a machine without the service
// fails fast.
inline constexpr std::chrono::milliseconds kMetadataTimeout{1000};

// A curl transport with kMetadataTimeout and no proxy, for link-local and loopback services,
// trusting the settings' CA bundle when they name one.
std::shared_ptr<Transport> NewMetadataTransport(const ClientSettings& settings);

// Reads {"AccessKeyId", "SecretAccessKey", "Token", "Expiration", "AccountId"}, the last three
// optional (and,
// from the instance metadata service, "Code", which must be "Success"). Fails with code
// "SerializationError" naming `source` and the field, never a value.
base::Result<Credentials, Error> ParseMetadataCredentials(std::string_view json,
                                                          std::string_view source);

// The shortest account of a transport failure: the innermost cause's message.
std::string FailureReason(const Error& error);

}  // namespace quillet::aws
