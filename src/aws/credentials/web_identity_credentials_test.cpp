#include "aws/credentials/web_identity_credentials.h"

#include <gtest/gtest.h>

#include "aws/testing/test_provider_context.h"

namespace quillet::aws {
namespace {

using testing::Answer;
using testing::MakeTestContext;
using testing::ParseForm;
using testing::ServedRequest;
using testing::TestHome;
using testing::TestHttpServer;

TEST(WebIdentityEnvCredentials, VariablesTokenFileAndSession) {
  struct Case {
    std::map<std::string, std::string> env;  // "{home}" stands for the home directory
    std::string token_file{};                // written to {home}/jwt when not empty
    std::string want{};                      // the access key ID, or the error's text
    std::string session_name = "";           // what STS must have been sent
  } cases[] = {
      {{}, "", "CredentialsNotFound: AWS_WEB_IDENTITY_TOKEN_FILE and AWS_ROLE_ARN are not set"},
      {{{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"}},
       "jwt-value",
       "CredentialsNotFound: AWS_WEB_IDENTITY_TOKEN_FILE is set but AWS_ROLE_ARN is not"},
      {{{"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"}},
       "",
       "CredentialsNotFound: AWS_ROLE_ARN is set but AWS_WEB_IDENTITY_TOKEN_FILE is not"},
      {{{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"}, {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"}},
       "jwt-value\n",
       "ASIAWEB",
       "quillet-1700000000"},
      {{{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"},
        {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"},
        {"AWS_ROLE_SESSION_NAME", "pod-7"}},
       "jwt-value",
       "ASIAWEB",
       "pod-7"},
      {{{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"}, {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"}},
       "",
       "WebIdentityError: cannot read the web identity token file {home}/jwt: it does not exist"},
      {{{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"}, {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"}},
       "\n",
       "WebIdentityError: the web identity token file {home}/jwt is empty"},
      {{{"AWS_WEB_IDENTITY_TOKEN_FILE", "{home}/jwt"}, {"AWS_ROLE_ARN", "arn:aws:iam::1:role/bad"}},
       "jwt-value",
       "WebIdentityError: cannot assume role arn:aws:iam::1:role/bad with the web identity token "
       "in {home}/jwt\ncaused by: InvalidIdentityToken: Token expired\n\tstatus code: 400, "
       "request id: req-err",
       "quillet-1700000000"},
  };
  for (const Case& c : cases) {
    TestHttpServer sts([](const ServedRequest& request) {
      auto form = ParseForm(request.body);
      if (form["RoleArn"].ends_with("/bad") || form["WebIdentityToken"] != "jwt-value") {
        return Answer(400, testing::StsErrorXml("InvalidIdentityToken", "Token expired"));
      }
      return Answer(200, testing::StsCredentialsXml("AssumeRoleWithWebIdentity", "ASIAWEB",
                                                    "web/secret", "web-token"));
    });
    TestHome home;
    auto expand = [&](const std::string& text) {
      return testing::FillIn(text, sts.url(), home.path());
    };
    std::map<std::string, std::string> env = {{"AWS_ENDPOINT_URL_STS", sts.url()}};
    for (const auto& [name, value] : c.env) env[name] = expand(value);
    if (!c.token_file.empty()) home.Write("jwt", c.token_file);
    auto test = MakeTestContext(home, {.env = env});
    auto credentials = WebIdentityEnvCredentials(test.context);
    std::string got =
        credentials.ok() ? credentials.value().access_key_id : credentials.error().Text();
    EXPECT_EQ(got, expand(c.want));
    auto requests = sts.requests();
    ASSERT_EQ(requests.size(), c.session_name.empty() ? 0u : 1u) << got;
    if (!requests.empty()) {
      EXPECT_EQ(ParseForm(requests[0].body)["RoleSessionName"], c.session_name);
    }
  }
}

}  // namespace
}  // namespace quillet::aws
