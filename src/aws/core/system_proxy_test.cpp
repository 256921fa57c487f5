#include "aws/core/system_proxy.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/fake_env.h"

namespace quillet::aws {
namespace {

TEST(SystemProxyTest, ServerFormsAndOverrides) {
  struct Row {
    base::SystemProxySettings settings;
    std::string scheme;
    std::string host;
    std::string want;
  };
  const std::vector<Row> rows = {
      {{true, "proxy.corp:8080", ""},
       "https",
       "dynamodb.us-east-1.amazonaws.com",
       "http://proxy.corp:8080"},
      {{true, " proxy.corp:8080 ", ""}, "http", "127.0.0.1", "http://proxy.corp:8080"},
      {{false, "proxy.corp:8080", ""}, "https", "example.com", ""},
      {{true, "", ""}, "https", "example.com", ""},
      // Per scheme: https uses its own entry; a scheme without one goes direct.
      {{true, "http=web:80;https=secure:3128;ftp=f:21", ""},
       "https",
       "example.com",
       "http://secure:3128"},
      {{true, "http=web:80;https=secure:3128", ""}, "http", "example.com", "http://web:80"},
      {{true, "HTTP=web:80", ""}, "https", "example.com", ""},
      {{true, "socks=s:1080", ""}, "https", "example.com", ""},
      {{true, "https=http://secure:3128", ""}, "https", "example.com", "http://secure:3128"},
      // Override patterns: whole-host globs in any letter case, and <local>.
      {{true, "p:1", "*.amazonaws.com"}, "https", "dynamodb.us-east-1.AmazonAWS.com", ""},
      {{true, "p:1", "*.amazonaws.com"}, "https", "amazonaws.com.evil", "http://p:1"},
      {{true, "p:1", "10.*; 192.168.?.1"}, "http", "10.1.2.3", ""},
      {{true, "p:1", "10.*; 192.168.?.1"}, "http", "192.168.5.1", ""},
      {{true, "p:1", "10.*; 192.168.?.1"}, "http", "192.168.55.1", "http://p:1"},
      {{true, "p:1", "<local>"}, "http", "intranet", ""},
      {{true, "p:1", "<local>"}, "http", "intranet.corp", "http://p:1"},
      {{true, "p:1", "localhost;127.0.0.1"}, "http", "127.0.0.1", ""},
      {{true, "p:1", ";;"}, "https", "example.com", "http://p:1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SystemProxyFor(row.settings, row.scheme, row.host), row.want)
        << row.settings.server << " | " << row.settings.override_list << " | " << row.host;
  }
}

TEST(SystemProxyTest, AnyProxyVariableWins) {
  EXPECT_FALSE(ProxyVariableSet(base::FakeEnv({})));
  EXPECT_FALSE(ProxyVariableSet(base::FakeEnv({{"HTTPS_PROXY", ""}, {"NO_PROXY", "*"}})));
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "ALL_PROXY"}) {
    EXPECT_TRUE(ProxyVariableSet(base::FakeEnv({{name, "http://p:1"}}))) << name;
  }
}

}  // namespace
}  // namespace quillet::aws
