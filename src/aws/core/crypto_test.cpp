#include "aws/core/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::aws {
namespace {

// The bytes 0, 1, 2, ... n - 1.
std::string bytesUpTo(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// Known answers from FIPS 180 and RFC 4231, and messages whose padding lands on each side of
// a block boundary (55 bytes fit one block with the length, 56 and 64 need a second).
TEST(CryptoTest, DigestsMatchKnownAnswers) {
  struct Case {
    std::string message;
    const char* sha256;
    const char* sha1;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
       "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
       "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
       "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexEncode(Sha256(c.message).value()), c.sha256) << c.message.size() << " bytes";
    EXPECT_EQ(HexEncode(Sha1(c.message).value()), c.sha1) << c.message.size() << " bytes";
  }
}

TEST(CryptoTest, HmacSha256MatchesRfc4231) {
  struct Case {
    std::string key;
    std::string data;
    const char* mac;
  };
  const std::vector<Case> cases = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than a block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      // Keys of exactly one block (NIST's keylen=blocklen example) and one byte more.
      {bytesUpTo(64), "Sample message for keylen=blocklen",
       "8bb9a1db9806f20df7f77b82138c7914d174d59e13dc4d0169c9057b133e1d62"},
      {bytesUpTo(65), "Sample message for keylen=blocklen",
       "5890dd7c325a59c6f25bf72df2554a72eca5d41d77166ad3b15cf58b7ee6ec64"},
      {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexEncode(HmacSha256(c.key, c.data).value()), c.mac) << c.key.size() << "-byte key";
  }
}

TEST(CryptoTest, Base64UrlHasNoPaddingAndTheUrlAlphabet) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"\xfb\xff\xbf", "-_-_"},
      {std::string("\0\0", 2), "AAA"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(Base64UrlEncode(bytes), text);
}

TEST(CryptoTest, RandomBytesAreFreshEachTime) {
  auto first = RandomBytes(32);
  auto second = RandomBytes(32);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value().size(), 32u);
  EXPECT_NE(first.value(), second.value());
  EXPECT_EQ(RandomBytes(0).value(), "");
}

TEST(CryptoTest, Crc32AndHex) {
  EXPECT_EQ(Crc32("123456789"), 0xcbf43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(HexEncode(std::string("\x00\x7f\xff", 3)), "007fff");
}

}  // namespace
}  // namespace quillet::aws
