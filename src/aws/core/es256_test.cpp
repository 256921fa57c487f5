#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "aws/core/crypto.h"
#include "base/platform.h"

namespace quillet::aws {
namespace {

// Keys made with the openssl command for these tests alone. The first comes in both PEM forms;
// the expected points were read from the keys by the openssl command, not by this client.
constexpr char kSec1Key[] = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEINUNUV4bXdIEUwVPHbsDZ2sDvNRtjDcGBP4CmgtVU5Y+oAoGCCqGSM49
AwEHoUQDQgAE3uHpUdVyNmaD+7h2Kk27X9ueu38L5J6isSIjxpALv5YcfffXDftW
7RHLEJceVZABhGVHw9ptKN2tVX6glU996w==
-----END EC PRIVATE KEY-----
)";
constexpr char kPkcs8Key[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg1Q1RXhtd0gRTBU8d
uwNnawO81G2MNwYE/gKaC1VTlj6hRANCAATe4elR1XI2ZoP7uHYqTbtf2567fwvk
nqKxIiPGkAu/lhx999cN+1btEcsQlx5VkAGEZUfD2m0o3a1VfqCVT33r
-----END PRIVATE KEY-----
)";
constexpr char kPointX[] = "dee1e951d572366683fbb8762a4dbb5fdb9ebb7f0be49ea2b12223c6900bbf96";
constexpr char kPointY[] = "1c7df7d70dfb56ed11cb10971e559001846547c3da6d28ddad557ea0954f7deb";

// Its y starts with a zero byte (found by generating keys until one did).
constexpr char kZeroByteKey[] = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEIOOJa9+M4BRvrhDeGCbk9TTL4Tdrz0JQUhnqI+i2gQ9doAoGCCqGSM49
AwEHoUQDQgAEfcgt3Dz9P2FnEbjIjiL7irLLj14QREpXm+wfOunMO3gAnhYyrNvH
qybls3bSMbbJ0QkJcFdK4f+nmVarRDff/A==
-----END EC PRIVATE KEY-----
)";
constexpr char kZeroByteX[] = "7dc82ddc3cfd3f616711b8c88e22fb8ab2cb8f5e10444a579bec1f3ae9cc3b78";
constexpr char kZeroByteY[] = "009e1632acdbc7ab26e5b376d231b6c9d1090970574ae1ffa79956ab4437dffc";

// Whether node's WebCrypto, an implementation independent of this client, accepts `signature`
// as the ES256 signature of `message` under the JWK made of `point`; nullopt where node cannot
// be run (the Windows tests under wine).
std::optional<bool> webCryptoAccepts(const EcPublicPoint& point, std::string_view message,
                                     std::string_view signature) {
  constexpr char kScript[] =
      "const [x, y, s, m] = process.argv.slice(1); const subtle = "
      "require(\"crypto\").webcrypto.subtle; subtle.importKey(\"jwk\", {kty: \"EC\", crv: "
      "\"P-256\", x, y}, {name: \"ECDSA\", namedCurve: \"P-256\"}, false, [\"verify\"]).then(k "
      "=> subtle.verify({name: \"ECDSA\", hash: \"SHA-256\"}, k, Buffer.from(s, \"base64url\"), "
      "Buffer.from(m, \"base64url\"))).then(ok => process.stdout.write(ok ? \"valid\" : "
      "\"invalid\"));";
  auto run =
      base::RunShellCommand(std::string("node -e '") + kScript + "' -- " +
                                Base64UrlEncode(point.x) + " " + Base64UrlEncode(point.y) + " " +
                                Base64UrlEncode(signature) + " " + Base64UrlEncode(message),
                            {.max_out = 100, .max_err = 4000});
  if (!run.ok() || run.value().code != 0) return std::nullopt;
  return run.value().out == "valid";
}

TEST(Es256Test, SignsWithBothPemFormsAndWebCryptoVerifies) {
  const std::string message = "eyJhbGciOiJFUzI1NiJ9.eyJodG0iOiJQT1NUIn0";
  struct Case {
    const char* name;
    const char* pem;
    const char* x;
    const char* y;
  };
  const std::vector<Case> cases = {
      {"SEC1", kSec1Key, kPointX, kPointY},
      {"PKCS#8", kPkcs8Key, kPointX, kPointY},
      {"leading zero byte", kZeroByteKey, kZeroByteX, kZeroByteY},
  };
  bool without_node = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto point = Es256PublicPoint(c.pem);
    ASSERT_TRUE(point.ok()) << point.error().Text();
    EXPECT_EQ(HexEncode(point.value().x), c.x);
    EXPECT_EQ(HexEncode(point.value().y), c.y);
    auto signature = SignEs256(c.pem, message);
    ASSERT_TRUE(signature.ok()) << signature.error().Text();
    ASSERT_EQ(signature.value().size(), 64u);
    std::optional<bool> accepted = webCryptoAccepts(point.value(), message, signature.value());
    if (!accepted) {
      without_node = true;
      continue;
    }
    EXPECT_TRUE(*accepted);
    std::string tampered = signature.value();
    tampered[40] ^= 1;
    EXPECT_EQ(webCryptoAccepts(point.value(), message, tampered), false);
  }
  if (without_node) GTEST_SKIP() << "node cannot be run here: the signatures went unverified";
}

TEST(Es256Test, RefusesOtherKeysWithoutQuotingThem) {
  struct Case {
    const char* name;
    std::string pem;
  };
  const std::vector<Case> cases = {
      {"P-384", R"(-----BEGIN PRIVATE KEY-----
MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDAGZAlqUalthB3VrL4f
6Zr58kFOyb+4cYLJku06dXWAaNm4vf8rWjrtkdIL0W+NjlihZANiAAQWHGuWgbJQ
JYbpqGvvDvDkPRQUSCrvQ3TsDN6S9dscgHGjPijcyqRgTi6hDlm1IbfztJ1udj2r
o9BFUwVIn+hDIpAiKQktoKE5n3acDVjpmKMVOjlQ8Ys3jNCqYChP1jk=
-----END PRIVATE KEY-----
)"},
      {"Ed25519", R"(-----BEGIN PRIVATE KEY-----
MC4CAQAwBQYDK2VwBCIEIMyZOKriPVaXe5fmDmoMLmY188gq0fdbpYO5FgvelzHS
-----END PRIVATE KEY-----
)"},
      // Refused rather than asked for a passphrase on the terminal.
      {"encrypted", R"(-----BEGIN ENCRYPTED PRIVATE KEY-----
MIHsMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAh3nABpx+DsYQICCAAw
DAYIKoZIhvcNAgkFADAdBglghkgBZQMEAQIEEC3a5MdXgBSmnTN/jiRZxzwEgZBs
BwsOR+lekJTDLNRPdyuXq7fmY+iZ48eaBQEiPXeoInHKjwSx6xVQH1X8qG2ksD0+
9o3l/v6wArj6Dt9idyv6jbDEcX3imEi2fe3D9/4l6i5AP6dVRnXFECfGkO4hZw9Q
R85+e3IRVw2K4cc1yAE5NbgywASkn7tCx7/jd1z27hd7IpOuqSE5Xn5Ot+jgf7s=
-----END ENCRYPTED PRIVATE KEY-----
)"},
      {"garbage body",
       "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEINUNUV4bXdIEUwVPHbsD!!\n-----END EC PRIVATE "
       "KEY-----\n"},
      {"truncated", std::string(kSec1Key).substr(0, 120)},
      {"not PEM", "MHcCAQEEINUNUV4bXdIEUwVPHbsDZ2sDvNRtjDcGBP4CmgtVU5Y"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto signature = SignEs256(c.pem, "message");
    ASSERT_FALSE(signature.ok());
    auto point = Es256PublicPoint(c.pem);
    ASSERT_FALSE(point.ok());
    for (const std::string& text : {signature.error().Text(), point.error().Text()}) {
      EXPECT_EQ(text.find("MHcCAQEE"), std::string::npos) << text;
      EXPECT_EQ(text.find("MIG"), std::string::npos) << text;
      EXPECT_EQ(text.find("MC4C"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace quillet::aws
