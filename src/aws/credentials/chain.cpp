#include "aws/credentials/chain.h"

#include <utility>

#include "base/text.h"

namespace quillet::aws {

base::Result<void, Error> CheckCredentials(const Credentials& credentials,
                                           std::string_view source) {
  const struct {
    const std::string& value;
    const char* name;
  } members[] = {{credentials.access_key_id, "access key ID"},
                 {credentials.secret_access_key, "secret access key"},
                 {credentials.session_token, "session token"}};
  for (const auto& member : members) {
    if (base::HasControlCharacter(member.value)) {
      return Error{.code = "InvalidCredentials",
                   .message = "the " + std::string(member.name) + " from " +
                              base::EscapeControls(source) + " holds a control character"};
    }
  }
  return {};
}

ChainCredentialsProvider::ChainCredentialsProvider(
    std::vector<std::unique_ptr<CredentialsProvider>> providers)
    : providers_(std::move(providers)) {}

std::string ChainCredentialsProvider::Name() const { return "chain"; }

base::Result<Credentials, Error> ChainCredentialsProvider::Resolve() {
  std::string message = "no valid providers in chain";
  for (const auto& provider : providers_) {
    auto credentials = provider->Resolve();
    if (credentials.ok()) {
      auto checked = CheckCredentials(credentials.value(), provider->Name());
      if (!checked.ok()) return checked.error();
      return credentials;
    }
    if (credentials.error().code != kCredentialsNotFound) return credentials.error();
    message += "\n\t" + provider->Name() + ": " + credentials.error().message;
  }
  return Error{.code = "NoCredentialProviders", .message = std::move(message)};
}

}  // namespace quillet::aws
