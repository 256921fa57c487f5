// The DPoP proof (RFC 9449) that binds a console sign-in refresh to the session's key: a JWT
// whose header carries the key's public half and whose claims name the request, signed with
// ES256. A fresh proof, with its own jti and iat, goes with every request.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// A random UUID (version 4) in its 36-character text form, as the proof's jti, from libcrypto's
// generator; fails with code "CryptoError" when libcrypto cannot be loaded.
base::Result<std::string, Error> RandomUuid();

// The proof for a POST to `url` at `now`: header {"typ":"dpop+jwt","alg":"ES256","jwk":{...}},
// claims {"jti":jti,"htm":"POST","htu":scheme://authority/path of url,"iat":seconds}, each
// base64url without padding, and the raw r||s signature over "header.claims" by the P-256 key
// in `pem` (SEC1 or PKCS#8). Fails with code "LoginSessionError" for a key that cannot be read
// or used (the text never holds the key) or a URL that cannot be parsed.
base::Result<std::string, Error> DpopProof(std::string_view pem, std::string_view url,
                                           std::chrono::system_clock::time_point now,
                                           std::string_view jti);

}  // namespace quillet::aws
