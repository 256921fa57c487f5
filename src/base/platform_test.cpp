#include "base/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/test_temp_dir.h"

namespace quillet::base {
namespace {

using State = FileContent::State;

#ifdef _WIN32
constexpr char kDevice[] = "NUL";
constexpr const char* kNullDevices[] = {"NUL", "nul"};
#else
constexpr char kDevice[] = "/dev/zero";
constexpr const char* kNullDevices[] = {"/dev/null"};
#endif

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheLimit) {
  TempDir dir;
  std::string small = dir.Write("small", "[default]\nregion = a\n");
  std::string exact = dir.Write("exact", std::string(1024, 'x'));
  std::string over = dir.Write("over", std::string(64 * 1024 + 1, 'x'));
  struct Case {
    std::string path;
    size_t limit;
    State state;
    std::string bytes_or_reason;
  };
  std::vector<Case> cases = {
      {small, 1024, State::kRead, "[default]\nregion = a\n"},
      {dir.Write("empty", ""), 1024, State::kRead, ""},
      {dir.Write("naïve résumé", "ü"), 1024, State::kRead, "ü"},
      {exact, 1024, State::kRead, std::string(1024, 'x')},
      {exact, 1023, State::kUnreadable, "the file is larger than 1023 bytes"},
      {over, 64 * 1024, State::kUnreadable, "the file is larger than 64 KiB"},
      {dir.path(), 1024, State::kUnreadable, "Is a directory"},
      {dir.path() + "/absent", 1024, State::kMissing, ""},
      {dir.path() + "/absent/below", 1024, State::kMissing, ""},
  };
  for (const char* null_device : kNullDevices) cases.push_back({null_device, 0, State::kRead, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileContent read = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(read.state, c.state);
    EXPECT_EQ(read.state == State::kRead ? read.bytes : read.reason, c.bytes_or_reason);
    if (read.state != State::kRead) {
      EXPECT_EQ(read.bytes, "");
    }
  }
}

TEST(KindOfPath, TellsDirectoriesFromOtherThings) {
  TempDir dir;
  std::string file = dir.Write("naïve", "x");
  std::string sub = dir.MakeDirectory("résumé");
  struct Case {
    std::string path;
    PathKind kind;
  } cases[] = {
      {dir.path(), PathKind::kDirectory},
      {sub, PathKind::kDirectory},
      {file, PathKind::kOther},
      {kDevice, PathKind::kOther},
      {sub + "/absent", PathKind::kNothing},
      {file + "/below", PathKind::kNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfPath(c.path), c.kind) << c.path;
}

TEST(CurrentDirectory, IsTheWorkingDirectory) {
  Result<std::string> cwd = CurrentDirectory();
  ASSERT_TRUE(cwd.ok()) << cwd.error().message();
  EXPECT_EQ(cwd.value(), std::filesystem::current_path().string());
}

TEST(ReplaceFileAtomically, ReplacesTheWholeFileAndLeavesNothingBehind) {
  TempDir dir;
  std::string path = dir.Write("cache ü.json", std::string(4096, 'o'));
  ASSERT_TRUE(ReplaceFileAtomically(path, "{\"new\":true}\n").ok());
  EXPECT_EQ(ReadRegularFile(path, 1024).bytes, "{\"new\":true}\n");
  ASSERT_TRUE(ReplaceFileAtomically(dir.path() + "/fresh", "x").ok());
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);

  Status failed = ReplaceFileAtomically(dir.path() + "/absent/file", "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("cannot create " + dir.path()), std::string::npos)
      << failed.message();
}

// A lock excludes a second taker, even one in the same process, until it is released; a
// waiter gives up after its wait with kConflict. The lock file may be replaced meanwhile.
TEST(LockFileExclusive, ExcludesUntilReleasedAndWaitsBoundedly) {
  TempDir dir;
  std::string path = dir.path() + "/cache ü.json.lock";
  auto first = LockFileExclusive(path, std::chrono::milliseconds(0));
  ASSERT_TRUE(first.ok()) << first.error().message();
  auto start = std::chrono::steady_clock::now();
  auto second = LockFileExclusive(path, std::chrono::milliseconds(300));
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), StatusCode::kConflict);
  EXPECT_NE(second.error().message().find(path), std::string::npos) << second.error().message();
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
  UnlockFile(first.value());
  auto third = LockFileExclusive(path, std::chrono::milliseconds(0));
  ASSERT_TRUE(third.ok()) << third.error().message();
  UnlockFile(third.value());

  auto nowhere = LockFileExclusive(dir.path() + "/absent/x.lock", std::chrono::milliseconds(0));
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.error().code(), StatusCode::kConflict);
}

// Fills every byte, the whole of a buffer larger than one read of the device: no two blocks of
// 16 bytes alike, and no two fills alike.
TEST(FillRandomBytes, FillsTheWholeBufferWithFreshBytes) {
  std::vector<unsigned char> first(1 << 20), second(1 << 20);
  ASSERT_TRUE(FillRandomBytes(first).ok());
  ASSERT_TRUE(FillRandomBytes(second).ok());
  EXPECT_NE(first, second);
  std::set<std::string> blocks;
  for (size_t at = 0; at < first.size(); at += 16) {
    blocks.insert(std::string(first.begin() + at, first.begin() + at + 16));
  }
  EXPECT_EQ(blocks.size(), first.size() / 16);
  EXPECT_TRUE(FillRandomBytes({}).ok());
}

TEST(NumericAddressBytes, TakesOnlyNumericAddresses) {
  EXPECT_EQ(NumericAddressBytes("127.0.0.1"), std::string("\x7f\0\0\x01", 4));
  EXPECT_EQ(NumericAddressBytes("::1")->size(), 16u);
  EXPECT_EQ(NumericAddressBytes("localhost"), std::nullopt);
  EXPECT_EQ(NumericAddressBytes("127.1"), std::nullopt);
}

}  // namespace
}  // namespace quillet::base
