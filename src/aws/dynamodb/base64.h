// Standard base64 (RFC 4648, with '=' padding), the form in which DynamoDB's JSON carries
// binary values, coded by OpenSSL's libcrypto (aws/core/crypto_library.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::aws {

// The padded base64 text of the bytes. Empty when libcrypto cannot be loaded; the request that
// would carry it cannot be signed then either, so it is never sent.
std::string Base64Encode(std::string_view bytes);

// The bytes of a padded base64 text; nullopt when the text is not canonical padded base64
// (wrong length, a character outside the alphabet, misplaced padding, non-zero pad bits), and
// when libcrypto cannot be loaded.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace quillet::aws
