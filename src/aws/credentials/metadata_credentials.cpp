#include "aws/credentials/metadata_credentials.h"

#include "aws/core/curl_transport.h"
#include "aws/core/json_reader.h"
#include "aws/core/rfc3339.h"
#include "aws/core/str_cat.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

Error serializationError(std::string_view source, std::string_view what) {
  return Error{.code = "SerializationError", .message = StrCat({"the ", source, " ", what})};
}

}  // namespace

std::shared_ptr<Transport> NewMetadataTransport(const ClientSettings& settings) {
  return NewCurlTransport(CurlOptions{.ca_bundle = settings.ca_bundle,
                                      .ca_bundle_pem = settings.ca_bundle_pem,
                                      .ca_directory = settings.ca_directory,
                                      .ca_missing = settings.ca_missing,
                                      .connect_timeout = kMetadataTimeout,
                                      .stall_timeout = std::chrono::seconds(1),
                                      .total_timeout = kMetadataTimeout,
                                      .use_proxy = false});
}

base::Result<Credentials, Error> ParseMetadataCredentials(std::string_view json,
                                                          std::string_view source) {
  simdjson::dom::parser parser;
  auto parsed = ParseJsonObject(parser, json);
  if (!parsed.ok()) return serializationError(source, "answer is not a JSON object");
  simdjson::dom::object object = parsed.value();
  auto member = [&object](std::string_view key) {
    return StringMember(object, key, NonString::kAbsent).value();
  };
  if (auto code = member("Code"); code && *code != "Success") {
    return Error{.code = "EC2MetadataError",
                 .message = StrCat({"the ", source, " answered with Code \"",
                                    base::EscapeControls(*code), "\""})};
  }
  Credentials credentials;
  struct {
    const char* key;
    std::string* target;
  } fields[] = {{"AccessKeyId", &credentials.access_key_id},
                {"SecretAccessKey", &credentials.secret_access_key}};
  for (const auto& field : fields) {
    auto value = member(field.key);
    if (!value || value->empty()) {
      return serializationError(source, StrCat({"answer lacks ", field.key}));
    }
    *field.target = std::string(*value);
  }
  credentials.session_token = std::string(member("Token").value_or(""));
  credentials.account_id = std::string(member("AccountId").value_or(""));
  if (auto text = member("Expiration")) {
    credentials.expiration = ParseRfc3339(*text);
    if (!credentials.expiration) {
      return serializationError(source, "answer has an Expiration that is not RFC 3339");
    }
  }
  return credentials;
}

std::string FailureReason(const Error& error) {
  const Error* innermost = &error;
  while (innermost->cause) innermost = innermost->cause.get();
  return innermost->message;
}

}  // namespace quillet::aws
