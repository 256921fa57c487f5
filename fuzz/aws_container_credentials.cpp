// Fuzz target: the container credentials endpoint's answer, as the provider reads it. A 200
// answer gives whole credentials or a container credentials error; the same body with status
// 500 is an error that wraps the service's. No error text quotes the answer raw.
#include <memory>
#include <string>

#include "aws/credentials/container_credentials.h"
#include "base/testing/memory_system.h"
#include "metadata_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  auto transport = std::make_shared<fuzz::ScriptedTransport>();
  auto system = std::make_shared<base::MemorySystem>();
  system->env = {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1/credentials"}};
  aws::ProviderContext context;
  context.system = system;
  context.config = std::make_shared<const aws::SessionConfig>();
  context.metadata_transport = transport;
  for (int status : {200, 500}) {
    transport->answers = {aws::HttpResponse{.status_code = status, .body = std::string(text)}};
    auto credentials = aws::ContainerCredentials(context);
    if (credentials.ok()) {
      fuzz::Check(status == 200, "only a 200 answer gives credentials");
      fuzz::Check(!credentials.value().access_key_id.empty() &&
                      !credentials.value().secret_access_key.empty(),
                  "credentials are whole");
    } else {
      fuzz::Check(credentials.error().code == "ContainerCredentialsError", "a refusal's code");
      fuzz::CheckErrorText(credentials.error());
    }
  }
  return 0;
}
