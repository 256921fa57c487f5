// Test support for the credential providers: an AWS home directory in the in-memory system for
// shared files, token caches and token files, and a ProviderContext over that system (fixed
// clock, scripted terminal and resolver) and real curl transports (to loopback test servers),
// with no sleeping between retries.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aws/core/credentials_provider.h"
#include "aws/credentials/provider_context.h"
#include "aws/testing/test_http_server.h"
#include "base/path.h"
#include "base/testing/memory_system.h"
#include "base/text.h"

namespace quillet::aws::testing {

// 2023-11-14T22:13:20Z, the clock of every test context.
inline std::chrono::system_clock::time_point TestNow() {
  return std::chrono::system_clock::from_time_t(1700000000);
}

// A home directory held in a fresh in-memory system, written as a directory would be.
class TestHome {
 public:
  const std::string& path() const { return path_; }
  // Writes `content` to the file at `relative` ('/'-separated) under the home; gives its path.
  std::string Write(const std::string& relative, const std::string& content) const {
    std::string full = path_;
    for (char c : "/" + relative) full += c == '/' ? base::kNativePaths.separator : c;
    system_->files[full] = content;
    return full;
  }
  base::MemorySystem& system() const { return *system_; }
  std::shared_ptr<base::MemorySystem> shared_system() const { return system_; }

 private:
  std::string path_ = base::kNativePaths.separator == '\\' ? "C:\\home" : "/home/user";
  std::shared_ptr<base::MemorySystem> system_ = std::make_shared<base::MemorySystem>();
};

struct TestContextOptions {
  std::map<std::string, std::string> env{};  // HOME and USERPROFILE default to the home
  std::vector<std::string> typed{};          // lines the terminal answers, in order
  std::map<std::string, std::vector<std::string>> hosts{};  // the resolver's answers
};

// A context over the system of `home`, with the options' environment, terminal and resolver
// set in it (the shared files are read as NewSession reads them). Fails the calling test when
// the configuration cannot be loaded.
struct TestContext {
  ProviderContext context;
  base::MemorySystem* system;  // home's: what the terminal was asked, the files written
};
TestContext MakeTestContext(const TestHome& home, TestContextOptions options);

// `text` with every "{url}" replaced by `url` and every "{home}" by `home`: test tables name
// the server and the home directory before either exists.
inline std::string FillIn(const std::string& text, const std::string& url,
                          const std::string& home) {
  return base::ReplaceAll(base::ReplaceAll(text, "{url}", url), "{home}", home);
}

// The SigV4 check a service would make: re-signs the request as received (only the headers
// it names as signed) with `credentials` at `time` and compares the Authorization values.
// Gives "" when they agree, else what differs.
std::string CheckSignature(const ServedRequest& request, const std::string& server_url,
                           const Credentials& credentials, const std::string& region,
                           const std::string& service, std::chrono::system_clock::time_point time);

// The access key ID named in a request's Authorization header, or "".
std::string SigningKeyId(const ServedRequest& request);

// The decoded fields of a form body.
std::map<std::string, std::string> ParseForm(const std::string& body);

// An STS answer of `action` ("AssumeRole") handing out these credentials.
inline std::string StsCredentialsXml(const std::string& action, const std::string& key_id,
                                     const std::string& secret, const std::string& token,
                                     const std::string& expiration = "2023-11-14T23:13:20Z") {
  return "<" + action + "Response xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\">\n<" +
         action + "Result>\n<Credentials>\n<AccessKeyId>" + key_id +
         "</AccessKeyId>\n<SecretAccessKey>" + secret + "</SecretAccessKey>\n<SessionToken>" +
         token + "</SessionToken>\n<Expiration>" + expiration +
         "</Expiration>\n</Credentials>\n</" + action +
         "Result>\n<ResponseMetadata><RequestId>req-ok</RequestId></ResponseMetadata>\n</" +
         action + "Response>\n";
}

// An STS error document.
inline std::string StsErrorXml(const std::string& code, const std::string& message) {
  return "<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><Error>"
         "<Type>Sender</Type><Code>" +
         code + "</Code><Message>" + message +
         "</Message></Error><RequestId>req-err</RequestId>"
         "</ErrorResponse>";
}

}  // namespace quillet::aws::testing
