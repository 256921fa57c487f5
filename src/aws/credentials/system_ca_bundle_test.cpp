#include "aws/credentials/system_ca_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/memory_system.h"

namespace quillet::aws {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

struct Found {
  ClientSettings client;
  base::Result<void, Error> outcome;
};

Found find(base::MemorySystem& system) {
  ClientSettings client;
  auto outcome = FindSystemCaBundle(system, base::EnvironmentOf(system), client);
  return {std::move(client), std::move(outcome)};
}

// Each place is found alone, and the earlier of two wins.
TEST(SystemCaBundleTest, TakesTheFirstPlaceThatExists) {
  std::vector<std::string> places(SystemCaBundlePlaces().begin(), SystemCaBundlePlaces().end());
  for (size_t i = 0; i < places.size(); ++i) {
    SCOPED_TRACE(places[i]);
    base::MemorySystem system;
    system.files[places[i]] = "PEM " + places[i];
    if (i + 1 < places.size()) system.files[places[i + 1]] = "later";
    Found found = find(system);
    ASSERT_TRUE(found.outcome.ok());
    EXPECT_EQ(found.client.ca_bundle, places[i]);
    EXPECT_EQ(found.client.ca_bundle_pem, "PEM " + places[i]);
    EXPECT_EQ(found.client.ca_missing, "");
  }
}

TEST(SystemCaBundleTest, TheVariablesReplaceTheSearch) {
  base::MemorySystem system;
  system.files["/etc/ssl/certs/ca-certificates.crt"] = "system";
  system.files["/opt/ca.pem"] = "mine";
  system.env = {{"SSL_CERT_FILE", "/opt/ca.pem"}, {"SSL_CERT_DIR", "/opt/certs"}};
  Found both = find(system);
  ASSERT_TRUE(both.outcome.ok());
  EXPECT_EQ(both.client.ca_bundle, "/opt/ca.pem");
  EXPECT_EQ(both.client.ca_bundle_pem, "mine");
  EXPECT_EQ(both.client.ca_bundle_setting, "SSL_CERT_FILE");
  EXPECT_EQ(both.client.ca_directory, "/opt/certs");

  system.env = {{"SSL_CERT_DIR", "/opt/certs"}};
  Found directory = find(system);
  ASSERT_TRUE(directory.outcome.ok());
  EXPECT_EQ(directory.client.ca_bundle, "");
  EXPECT_EQ(directory.client.ca_directory, "/opt/certs");
}

// A file that is there but cannot be read stops the run, as a named bundle does; so does a
// missing SSL_CERT_FILE. Nothing at all leaves HTTPS to be refused, naming every place.
TEST(SystemCaBundleTest, FailuresNameTheFile) {
  base::MemorySystem system;
  system.env = {{"SSL_CERT_FILE", "/opt/\x1b[31mca.pem"}};
  Found missing = find(system);
  ASSERT_FALSE(missing.outcome.ok());
  EXPECT_EQ(missing.outcome.error().message,
            "cannot read the CA bundle /opt/\\x1b[31mca.pem (SSL_CERT_FILE): no such file");

  system.env.clear();
  system.unreadable["/etc/pki/tls/certs/ca-bundle.crt"] = "larger than 4194304 bytes";
  system.files["/etc/ssl/cert.pem"] = "later";
  Found unreadable = find(system);
  ASSERT_FALSE(unreadable.outcome.ok());
  EXPECT_EQ(unreadable.outcome.error().message,
            "cannot read the CA bundle /etc/pki/tls/certs/ca-bundle.crt (the system's CA bundle): "
            "larger than 4194304 bytes");

  base::MemorySystem empty;
  Found none = find(empty);
  ASSERT_TRUE(none.outcome.ok());
  EXPECT_EQ(none.client.ca_bundle, "");
  for (const char* place : SystemCaBundlePlaces())
    EXPECT_THAT(none.client.ca_missing, HasSubstr(place));
  EXPECT_THAT(none.client.ca_missing,
              AllOf(HasSubstr("no CA bundle was found"), HasSubstr("SSL_CERT_FILE")));
}

}  // namespace
}  // namespace quillet::aws
