#include "aws/core/crypto.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace quillet::aws {
namespace {

// Hashing is done here rather than through a cryptography library: the program needs only
// SHA-256 and SHA-1 of short texts, and linking OpenSSL's digests in starts its provider
// framework, which costs more start-up time and memory than a run spends on hashing.

constexpr size_t kBlockBytes = 64;

uint32_t loadBigEndian(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

struct Sha256State {
  static constexpr size_t kWords = 8;
  std::array<uint32_t, kWords> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

  void Compress(const unsigned char* block) {
    static constexpr uint32_t kRound[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = k + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                    ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t t2 =
          (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
  }
};

struct Sha1State {
  static constexpr size_t kWords = 5;
  std::array<uint32_t, kWords> h{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

  void Compress(const unsigned char* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d), k = 0x5a827999;
      } else if (i < 40) {
        f = b ^ c ^ d, k = 0x6ed9eba1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8f1bbcdc;
      } else {
        f = b ^ c ^ d, k = 0xca62c1d6;
      }
      uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
};

// A Merkle-Damgard hash over 64-byte blocks with a big-endian bit count in its padding, which
// SHA-1 and SHA-256 share.
template <typename State>
class Hasher {
 public:
  void Update(std::string_view data) {
    total_ += data.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t left = data.size();
    if (used_ > 0) {
      size_t take = std::min(left, kBlockBytes - used_);
      std::memcpy(block_ + used_, bytes, take);
      used_ += take, bytes += take, left -= take;
      if (used_ < kBlockBytes) return;
      state_.Compress(block_);
      used_ = 0;
    }
    for (; left >= kBlockBytes; bytes += kBlockBytes, left -= kBlockBytes) state_.Compress(bytes);
    std::memcpy(block_, bytes, left);
    used_ = left;
  }

  std::string Finish() {
    uint64_t bits = total_ * 8;
    unsigned char tail[kBlockBytes * 2] = {0x80};
    size_t pad = (used_ < kBlockBytes - 8 ? kBlockBytes : 2 * kBlockBytes) - used_;
    for (int i = 0; i < 8; ++i) tail[pad - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(std::string_view(reinterpret_cast<const char*>(tail), pad));
    std::string digest(State::kWords * 4, '\0');
    for (size_t i = 0; i < State::kWords; ++i) {
      for (int j = 0; j < 4; ++j)
        digest[4 * i + j] = static_cast<char>(state_.h[i] >> (24 - 8 * j));
    }
    return digest;
  }

 private:
  State state_;
  unsigned char block_[kBlockBytes];
  size_t used_ = 0;
  uint64_t total_ = 0;
};

template <typename State>
std::string hash(std::string_view data) {
  Hasher<State> hasher;
  hasher.Update(data);
  return hasher.Finish();
}

}  // namespace

std::string Sha256(std::string_view data) { return hash<Sha256State>(data); }

std::string Sha1(std::string_view data) { return hash<Sha1State>(data); }

std::string HmacSha256(std::string_view key, std::string_view data) {
  // RFC 2104: H((K ^ opad) || H((K ^ ipad) || data)), K padded with zeros to a block.
  std::string long_key_digest;
  if (key.size() > kBlockBytes) key = long_key_digest = Sha256(key);
  std::string inner_pad(kBlockBytes, '\x36');
  std::string outer_pad(kBlockBytes, '\x5c');
  for (size_t i = 0; i < key.size(); ++i) {
    inner_pad[i] = static_cast<char>(inner_pad[i] ^ key[i]);
    outer_pad[i] = static_cast<char>(outer_pad[i] ^ key[i]);
  }
  Hasher<Sha256State> inner;
  inner.Update(inner_pad);
  inner.Update(data);
  Hasher<Sha256State> outer;
  outer.Update(outer_pad);
  outer.Update(inner.Finish());
  return outer.Finish();
}

std::string HexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0f];
  }
  return hex;
}

uint32_t Crc32(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  // zlib takes the length as uInt; feed very large inputs in pieces.
  while (left > 0) {
    uInt chunk = static_cast<uInt>(std::min<size_t>(left, std::numeric_limits<uInt>::max()));
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace quillet::aws
