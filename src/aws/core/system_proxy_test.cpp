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
      {{true, " proxy.corp:8080 ", ""}, "http", "10.0.0.1", "http://proxy.corp:8080"},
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
      // Loopback goes direct with no override at all, unless <-loopback> asks otherwise.
      {{true, "p:1", ""}, "http", "127.0.0.1", ""},
      {{true, "p:1", ""}, "http", "127.45.0.9", ""},
      {{true, "p:1", ""}, "http", "LocalHost", ""},
      {{true, "p:1", ""}, "http", "::1", ""},
      {{true, "p:1", "<local>"}, "https", "localhost", ""},
      {{true, "p:1", "<-Loopback>"}, "http", "127.0.0.1", "http://p:1"},
      {{true, "p:1", "<local>;<-loopback>"}, "http", "127.0.0.1", "http://p:1"},
      {{true, "p:1", ""}, "http", "127.0.0.1.example.com", "http://p:1"},
      {{true, "p:1", ""}, "http", "localhost.example.com", "http://p:1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SystemProxyFor(row.settings, row.scheme, row.host), row.want)
        << row.settings.server << " | " << row.settings.override_list << " | " << row.host;
  }
}

TEST(SystemProxyTest, UserInformationComesApartFromTheUrl) {
  struct Row {
    std::string proxy;
    ProxyAddress want;
  };
  const std::vector<Row> rows = {
      {"http://p:1", {"http://p:1", false, "", ""}},
      {"p:1", {"p:1", false, "", ""}},
      {"http://alice:S3CR#T@127.0.0.1:8080", {"http://127.0.0.1:8080", true, "alice", "S3CR#T"}},
      {"alice:S3 CR@127.0.0.1:8080", {"127.0.0.1:8080", true, "alice", "S3 CR"}},
      {"http://a%40b:p%3Aw/d?x@h:1", {"http://h:1", true, "a@b", "p:w/d?x"}},
      {"http://alice@h:1", {"http://h:1", true, "alice", ""}},
      {"socks5://u:p@h:1080", {"socks5://h:1080", true, "u", "p"}},
      {"http://u:%zz%4@h:1", {"http://h:1", true, "u", "%zz%4"}},
  };
  for (const Row& row : rows) {
    ProxyAddress got = SplitProxyUserInfo(row.proxy);
    EXPECT_EQ(got.url, row.want.url) << row.proxy;
    EXPECT_EQ(got.has_user, row.want.has_user) << row.proxy;
    EXPECT_EQ(got.user, row.want.user) << row.proxy;
    EXPECT_EQ(got.password, row.want.password) << row.proxy;
  }
}

// The variables as curl reads them: no upper-case HTTP_PROXY.
TEST(SystemProxyTest, ProxyVariablesPerScheme) {
  ProxyVariables all = ReadProxyVariables(base::FakeEnv({{"ALL_PROXY", "a:1"}}));
  EXPECT_EQ(all.For("https"), "a:1");
  EXPECT_EQ(all.For("http"), "a:1");
  ProxyVariables each = ReadProxyVariables(base::FakeEnv(
      {{"HTTPS_PROXY", "s:1"}, {"http_proxy", "h:1"}, {"all_proxy", "a:1"}, {"ALL_PROXY", "b:1"}}));
  EXPECT_EQ(each.For("https"), "s:1");
  EXPECT_EQ(each.For("http"), "h:1");
  ProxyVariables upper = ReadProxyVariables(
      base::FakeEnv({{"HTTP_PROXY", "H:1"}, {"https_proxy", "s:1"}, {"HTTPS_PROXY", "S:1"}}));
  EXPECT_EQ(upper.For("http"), "");
  EXPECT_EQ(upper.For("https"), "s:1");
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
