#include "aws/credentials/login_dpop.h"

#include "aws/core/crypto.h"
#include "aws/core/http.h"
#include "aws/core/json_writer.h"

namespace quillet::aws {
namespace {

Error keyError(const Error& cause) {
  return WrapError("LoginSessionError", "the dpopKey of the login session cannot sign a DPoP proof",
                   cause);
}

}  // namespace

base::Result<std::string, Error> RandomUuid() {
  auto random = RandomBytes(16);
  if (!random.ok()) return random.error();
  std::string& bytes = random.value();
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string hex = HexEncode(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

base::Result<std::string, Error> DpopProof(std::string_view pem, std::string_view url,
                                           std::chrono::system_clock::time_point now,
                                           std::string_view jti) {
  auto parts = ParseUrl(url);
  if (!parts.ok()) return parts.error();
  auto point = Es256PublicPoint(pem);
  if (!point.ok()) return keyError(point.error());

  JsonWriter header;
  header.BeginObject();
  header.Member("typ", "dpop+jwt");
  header.Member("alg", "ES256");
  header.Key("jwk");
  header.BeginObject();
  header.Member("kty", "EC");
  header.Member("crv", "P-256");
  header.Member("x", Base64UrlEncode(point.value().x));
  header.Member("y", Base64UrlEncode(point.value().y));
  header.EndObject();
  header.EndObject();

  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  JsonWriter claims;
  claims.BeginObject();
  claims.Member("jti", jti);
  claims.Member("htm", "POST");
  claims.Member("htu", parts.value().scheme + "://" + parts.value().authority + parts.value().path);
  claims.Key("iat");
  claims.Raw(std::to_string(seconds));
  claims.EndObject();

  std::string signing_input = Base64UrlEncode(header.text()) + "." + Base64UrlEncode(claims.text());
  auto signature = SignEs256(pem, signing_input);
  if (!signature.ok()) return keyError(signature.error());
  return signing_input + "." + Base64UrlEncode(signature.value());
}

}  // namespace quillet::aws
