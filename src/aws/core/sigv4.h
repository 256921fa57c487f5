// AWS Signature Version 4 for requests signed in the Authorization header: canonical request,
// string to sign, signing key and signature. The signing time is passed in, so tests can fix it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

struct SigningParams {
  std::string region{};   // "us-east-1"
  std::string service{};  // "dynamodb"
  std::chrono::system_clock::time_point time{};
  // Remove "." and ".." segments and empty segments from the path before encoding, as every
  // service but S3 expects.
  bool normalize_path = true;
  // Send and sign X-Amz-Content-Sha256 with the body's digest.
  bool add_content_sha256 = false;
};

// The intermediate texts of one signature, for tests and debugging. They hold no secret, but
// the signature authorises the request: never log it.
struct SigningDetails {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;
};

// Signs the request in place: adds Host (when missing, from the URL), X-Amz-Date,
// X-Amz-Security-Token (signed, when the credentials carry a session token) and Authorization,
// replacing any earlier signature headers. Fails only when the URL cannot be parsed or
// libcrypto cannot be loaded.
base::Result<SigningDetails, Error> SignRequest(HttpRequest& request,
                                                const Credentials& credentials,
                                                const SigningParams& params);

// "YYYYMMDDTHHMMSSZ" for the time, in UTC.
std::string AmzDate(std::chrono::system_clock::time_point time);

// Percent-encodes every byte but the unreserved characters A-Z a-z 0-9 - . _ ~ (and '/' when
// keep_slash), with upper-case hex digits.
std::string UriEncode(std::string_view text, bool keep_slash);

}  // namespace quillet::aws
