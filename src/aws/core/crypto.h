// Digests and checksums the AWS client needs: SHA-256 and HMAC-SHA-256 for signing, SHA-1 for
// the SSO token cache's file names (both computed here, without a cryptography library), CRC-32
// (zlib) for DynamoDB's response checksum, and lower-case hex encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::aws {

// The 32-byte SHA-256 digest of data, as raw bytes.
std::string Sha256(std::string_view data);

// The 32-byte HMAC-SHA-256 of data under key, as raw bytes.
std::string HmacSha256(std::string_view key, std::string_view data);

// The 20-byte SHA-1 digest of data, as raw bytes.
std::string Sha1(std::string_view data);

// Lower-case hexadecimal of the bytes, two digits per byte.
std::string HexEncode(std::string_view bytes);

// The CRC-32 (ISO-HDLC, as zlib computes it) of data.
uint32_t Crc32(std::string_view data);

}  // namespace quillet::aws
