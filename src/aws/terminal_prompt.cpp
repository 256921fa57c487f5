#include "aws/terminal_prompt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillet::aws {
namespace {

// A typed code is short; a longer line is refused rather than kept.
constexpr size_t kMaxLine = 1024;

class TerminalFd {
 public:
  explicit TerminalFd(const std::string& device)
      : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  TerminalFd(const TerminalFd&) = delete;
  TerminalFd& operator=(const TerminalFd&) = delete;
  ~TerminalFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

base::Result<std::string> AskTerminal(const std::string& prompt, const std::string& device) {
  TerminalFd terminal(device);
  if (terminal.get() < 0) {
    return base::Status::Error("no terminal to ask on (" + device + ": " + std::strerror(errno) +
                               ")");
  }
  if (!writeAll(terminal.get(), prompt)) {
    return base::Status::Error("cannot write to " + device + ": " + std::strerror(errno));
  }
  std::string line;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(terminal.get(), &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return base::Status::Error("cannot read from " + device + ": " + std::strerror(errno));
    if (n == 0)
      return base::Status::Error("the terminal " + device + " closed before a line was typed");
    if (c == '\n') break;
    if (line.size() >= kMaxLine)
      return base::Status::Error("the line typed on " + device + " is too long");
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace quillet::aws
