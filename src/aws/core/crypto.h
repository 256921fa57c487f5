// The AWS client's cryptography, all of it from OpenSSL's libcrypto: SHA-256 and HMAC-SHA-256
// for request signing, SHA-1 for the SSO token cache's file names, ES256 over a PEM private key,
// random bytes and base64url for console sign-in; beside them CRC-32 (libdeflate, zlib on
// Windows) for DynamoDB's response checksum and lower-case hex. A call that needs libcrypto fails
// with code "CryptoError" when it cannot be loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The 32-byte SHA-256 digest of data, as raw bytes.
base::Result<std::string, Error> Sha256(std::string_view data);

// The 32-byte HMAC-SHA-256 of data under key, as raw bytes.
base::Result<std::string, Error> HmacSha256(std::string_view key, std::string_view data);

// The 20-byte SHA-1 digest of data, as raw bytes.
base::Result<std::string, Error> Sha1(std::string_view data);

// Raw public point of a P-256 key, as a JWK carries it: x and y, 32 bytes each, big-endian.
struct EcPublicPoint {
  std::string x;
  std::string y;
};

// The ES256 JWS signature (r || s, 32 bytes each, big-endian) of `message` (SHA-256, ECDSA
// P-256) under the private key in `pem`: SEC1 "EC PRIVATE KEY" or PKCS#8 "PRIVATE KEY".
// Fails on any other key, an encrypted or unreadable one; the error never quotes the key.
base::Result<std::string, Error> SignEs256(std::string_view pem, std::string_view message);

// The public point of the P-256 private key in `pem` (same forms).
base::Result<EcPublicPoint, Error> Es256PublicPoint(std::string_view pem);

// `count` bytes from libcrypto's cryptographically secure generator.
base::Result<std::string, Error> RandomBytes(size_t count);

// base64url without padding (RFC 4648 section 5), as JWS and JWK write it. Empty when libcrypto
// cannot be loaded; no signature can be made then either, so nothing carrying it is sent.
std::string Base64UrlEncode(std::string_view bytes);

// Lower-case hexadecimal of the bytes, two digits per byte.
std::string HexEncode(std::string_view bytes);

// The CRC-32 (ISO-HDLC, as zlib computes it) of data.
uint32_t Crc32(std::string_view data);

}  // namespace quillet::aws
