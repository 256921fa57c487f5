// Fuzz target: the EC2 instance metadata service's answers, as the provider reads them. The
// input is the session token, the role listing and the role's credentials, separated by NUL
// bytes; an input without two NULs is the credentials answer alone. What the service answers
// gives whole credentials or an error, and nothing it sends reaches a later request's header
// lines or an error text raw.
#include <memory>
#include <string>

#include "aws/credentials/imds_credentials.h"
#include "base/testing/memory_system.h"
#include "metadata_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  std::vector<std::string_view> parts = fuzz::SplitAt(text, '\0');
  if (parts.size() < 3) parts = {"session-token", "instance-role", text};
  auto transport = std::make_shared<fuzz::ScriptedTransport>();
  for (std::string_view part : {parts[0], parts[1], parts[2]}) {
    transport->answers.push_back(aws::HttpResponse{.status_code = 200, .body = std::string(part)});
  }
  aws::ProviderContext context;
  context.system = std::make_shared<base::MemorySystem>();
  context.config = std::make_shared<const aws::SessionConfig>();
  context.metadata_transport = transport;
  auto credentials = aws::ImdsCredentials(context);
  if (credentials.ok()) {
    fuzz::Check(!credentials.value().access_key_id.empty() &&
                    !credentials.value().secret_access_key.empty(),
                "credentials are whole");
  } else {
    fuzz::Check(credentials.error().code == "EC2MetadataError" ||
                    credentials.error().code == aws::kCredentialsNotFound,
                "a refusal's code");
    fuzz::CheckErrorText(credentials.error());
  }
  return 0;
}
