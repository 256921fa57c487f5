#include "aws/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace quillet::aws {
namespace {

// Owns a file descriptor and closes it once.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }
  int get() const { return fd_; }
  // Closes now; false when close reported an error (for writes, data may be lost).
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

std::string errnoText(int err) { return std::strerror(err); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string temporaryName(const std::string& path) {
  std::random_device random;
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

}  // namespace

FileContent ReadFileFromDisk(const std::string& path) {
  FileContent result;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    int err = errno;
    result.state = (err == ENOENT || err == ENOTDIR) ? FileContent::State::kMissing
                                                     : FileContent::State::kUnreadable;
    result.reason = errnoText(err);
    return result;
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.state = FileContent::State::kUnreadable;
      result.reason = errnoText(errno);
      result.bytes.clear();
      return result;
    }
    result.bytes.append(buffer, static_cast<size_t>(n));
  }
  result.state = FileContent::State::kRead;
  return result;
}

base::Status WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temp = temporaryName(path);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return base::Status::Error("cannot create " + temp + ": " + errnoText(errno));
  }
  std::string failure;
  if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    failure = "cannot write " + temp + ": " + errnoText(errno);
  } else if (!fd.Close()) {
    failure = "cannot write " + temp + ": " + errnoText(errno);
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    failure = "cannot replace " + path + ": " + errnoText(errno);
  }
  if (failure.empty()) return base::Status::Ok();
  ::unlink(temp.c_str());
  return base::Status::Error(failure);
}

}  // namespace quillet::aws
