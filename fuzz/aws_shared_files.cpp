// Fuzz target: the AWS shared config and credentials files, and what is read from them: the
// input is the config file, a NUL byte, then the credentials file. Every profile found is
// merged, its client settings read and its credential plan decided (source_profile chains
// that loop included); all of it must end in a value or an error.
#include <set>
#include <string>

#include "aws/credentials/credential_plan.h"
#include "aws/credentials/profile.h"
#include "aws/credentials/shared_files.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::vector<std::string_view> parts = fuzz::SplitAt(fuzz::AsText(data, size), '\0');
  std::string_view credentials_text = parts.size() > 1 ? parts[1] : std::string_view();
  auto config = aws::ParseSharedFile(parts[0], aws::SharedFileKind::kConfig, "config");
  auto credentials =
      aws::ParseSharedFile(credentials_text, aws::SharedFileKind::kCredentials, "credentials");
  if (!config.ok() || !credentials.ok()) return 0;

  aws::SharedConfig files{
      .paths = {}, .config = config.value(), .credentials = credentials.value()};
  std::set<std::string> names = {"default"};
  for (const auto& [name, section] : files.config.profiles) names.insert(name);
  for (const auto& [name, section] : files.credentials.profiles) names.insert(name);
  for (const std::string& name : names) {
    auto profile = aws::FindProfile(files, name);
    if (!profile.ok()) continue;
    (void)aws::ReadProfileSettings(files, profile.value());
    (void)aws::PlanProfileCredentials(files, name);
  }
  return 0;
}
