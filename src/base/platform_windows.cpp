// The platform seam on Windows. Paths and texts cross the system boundary as UTF-16 (the wide
// "W" entry points); everything above sees UTF-8.
#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h after winsock2.h, which it must not precede.
#include <sddl.h>
#include <windows.h>
// bcrypt.h and wincrypt.h need the types of windows.h.
#include <bcrypt.h>
#include <wincrypt.h>
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/limited_read.h"
#include "base/platform.h"
#include "base/windows_text.h"

namespace quillet::base {
namespace {

// Owns a handle and closes it once.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Close(); }
  HANDLE get() const { return handle_; }
  // Gives the handle up to the caller, who closes it.
  void Release() { handle_ = INVALID_HANDLE_VALUE; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Closes now; false when closing reported an error (for writes, data may be lost).
  bool Close() {
    if (!valid()) return true;
    BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE handle_;
};

// The system's text for an error code, without its trailing period and line end.
std::string systemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = Utf8FromWide(std::wstring_view(buffer, length));
  LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "system error " + std::to_string(code) : text;
}

std::string lastErrorText() { return systemText(GetLastError()); }

bool writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Whether `path` names the null device: its last component is NUL in any letter case, also
// with an extension or a colon after it ("nul.txt", "NUL:"), as Windows reads device names.
// Only asked of a path that opened as a character device.
bool namesNullDevice(std::string_view path) {
  size_t start = path.find_last_of("\\/");
  std::string_view name = path.substr(start == std::string_view::npos ? 0 : start + 1);
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name.size() == 3 && (name[0] == 'n' || name[0] == 'N') &&
         (name[1] == 'u' || name[1] == 'U') && (name[2] == 'l' || name[2] == 'L');
}

// How long an open or a replace that another process's handle refuses is tried again.
constexpr DWORD kReplaceRetryMs = 2000;
constexpr DWORD kReplaceRetryStepMs = 50;

// Opens `path` for reading, sharing it with every other reader and writer. A program that holds
// the file without sharing it (a backup tool, a scanner) refuses the open with a sharing
// violation for as long as it has it open: that is tried again for a bounded time, as a
// replace is.
HANDLE openForReading(const std::wstring& path) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Backup semantics let a directory open too, so that it is refused for what it is.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || GetTickCount() - start >= kReplaceRetryMs) {
      SetLastError(error);
      return file;
    }
    Sleep(kReplaceRetryStepMs);
  }
}

// A name beside `path` that no other process picks: the process ID and a random number.
Result<std::wstring> temporaryName(const std::string& path) {
  uint64_t random = 0;
  Status filled = FillRandomBytes({reinterpret_cast<unsigned char*>(&random), sizeof random});
  if (!filled.ok()) return filled;
  return WideFromUtf8(path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(random));
}

// The text form ("S-1-5-21-...") of the account this process runs as; empty when unknown.
std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  UniqueHandle owner(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// A security descriptor whose access list grants the current account full access and nobody
// else anything; it is protected, so nothing is inherited from the directory. Null (the
// directory's defaults) when the account cannot be found.
struct OwnerOnlyDescriptor {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  OwnerOnlyDescriptor() {
    std::wstring sid = currentUserSid();
    if (sid.empty()) return;
    std::wstring text = L"D:P(A;;FA;;;" + sid + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor,
                                                         nullptr);
  }
  ~OwnerOnlyDescriptor() { LocalFree(descriptor); }
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;
};

}  // namespace

FileContent ReadRegularFile(const std::string& path, size_t max_bytes) {
  UniqueHandle file(openForReading(WideFromUtf8(path)));
  if (!file.valid()) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      return FileContent{.state = FileContent::State::kMissing, .bytes = {}, .reason = {}};
    }
    if (err == ERROR_SHARING_VIOLATION) return InUse();
    return Unreadable(systemText(err));
  }
  // Devices (CON, COM1) and pipes are not regular files; the null device reads as empty.
  DWORD type = GetFileType(file.get());
  if (type == FILE_TYPE_CHAR && namesNullDevice(path)) {
    return FileContent{.state = FileContent::State::kRead, .bytes = {}, .reason = {}};
  }
  if (type != FILE_TYPE_DISK) return Unreadable("not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return Unreadable(lastErrorText());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Unreadable(std::strerror(EISDIR));
  uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return ReadToLimit(
      [&file](char* buffer, size_t want) -> Result<size_t> {
        DWORD got = 0;
        if (ReadFile(file.get(), buffer, static_cast<DWORD>(want), &got, nullptr)) {
          return static_cast<size_t>(got);
        }
        return Status::Error(lastErrorText());
      },
      static_cast<size_t>(std::min<uint64_t>(size, max_bytes)), max_bytes);
}

PathKind KindOfPath(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory : PathKind::kOther;
}

Result<std::string> CurrentDirectory() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(length, L'\0');
  if (length == 0 || GetCurrentDirectoryW(length, buffer.data()) != length - 1) {
    return Status::Error(lastErrorText());
  }
  buffer.resize(length - 1);
  return Utf8FromWide(buffer);
}

namespace {

// Renames `temp` over `target`. Windows refuses to while another process has the target open
// (a reader of the same cache, an antivirus scanner): access denied or a sharing violation,
// which are tried again for a bounded time. A read-only target gives the same refusals, and
// the same wait. GetLastError tells the last failure.
bool replaceRetrying(const std::wstring& temp, const std::wstring& target) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        GetTickCount() - start >= kReplaceRetryMs) {
      SetLastError(error);
      return false;
    }
    Sleep(kReplaceRetryStepMs);
  }
}

}  // namespace

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  auto name = temporaryName(path);
  if (!name.ok()) {
    return Status::Error("cannot create a file beside " + path + ": " + name.error().message());
  }
  const std::wstring& temp = name.value();
  std::string temp_text = Utf8FromWide(temp);
  OwnerOnlyDescriptor owner_only;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), owner_only.descriptor, FALSE};
  UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0,
                                owner_only.descriptor != nullptr ? &security : nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return Status::Error("cannot create " + temp_text + ": " + lastErrorText());
  std::string failure;
  if (!writeAll(file.get(), bytes) || !FlushFileBuffers(file.get()) || !file.Close()) {
    failure = "cannot write " + temp_text + ": " + lastErrorText();
  } else if (!replaceRetrying(temp, WideFromUtf8(path))) {
    failure = "cannot replace " + path + ": " + lastErrorText();
  }
  if (failure.empty()) return Status::Ok();
  file.Close();
  DeleteFileW(temp.c_str());
  return Status::Error(failure);
}

// ---- Advisory locks

Result<LockHandle> LockFileExclusive(const std::string& path, std::chrono::milliseconds wait) {
  OwnerOnlyDescriptor owner_only;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), owner_only.descriptor, FALSE};
  // Others may open, replace or delete the file while it is locked: only the lock excludes.
  UniqueHandle file(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                owner_only.descriptor != nullptr ? &security : nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return Status::Error("cannot open " + path + ": " + lastErrorText());
  // A waiting LockFileEx cannot be given a time-out: ask without waiting until it runs out.
  constexpr DWORD kPollMs = 20;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
      HANDLE held = file.get();
      file.Release();
      return reinterpret_cast<LockHandle>(held);
    }
    DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      return Status::Error("cannot lock " + path + ": " + systemText(error));
    }
    if (GetTickCount64() >= deadline) {
      return Status::Error(StatusCode::kConflict, "another process holds the lock on " + path);
    }
    Sleep(kPollMs);
  }
}

void UnlockFile(LockHandle lock) {
  HANDLE file = reinterpret_cast<HANDLE>(lock);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
}

// ---- Processes

namespace {

// How long an idle pass waits for the command to end before looking at the pipes again.
constexpr DWORD kIdleWaitMs = 10;

// An anonymous pipe whose write end the child inherits; the read end stays with us.
struct Pipe {
  UniqueHandle read_end;
  UniqueHandle write_end;
  bool Open() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) return false;
    read_end.Reset(read);
    write_end.Reset(write);
    return SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0) != 0;
  }
};

// An inheritable copy of this process's standard input for the child; invalid when there is
// none (the child then reads nothing).
UniqueHandle inheritableInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (input != nullptr && input != INVALID_HANDLE_VALUE) {
    if (!DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      copy = INVALID_HANDLE_VALUE;
    }
  }
  return UniqueHandle(copy);
}

// The command interpreter in the system directory, not whatever COMSPEC or the search path
// might name.
std::wstring commandInterpreter() {
  wchar_t directory[MAX_PATH];
  UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
  return std::wstring(directory, length) + L"\\cmd.exe";
}

// Reads what is waiting in one pipe without blocking, appending within limit. False once the
// pipe has closed (every writer is gone) or failed. *moved tells whether any byte arrived.
bool drain(HANDLE pipe, std::string& target, size_t limit, bool* truncated, bool* moved) {
  char buffer[8192];
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    if (waiting == 0) return true;
    DWORD got = 0;
    DWORD want = std::min<DWORD>(waiting, sizeof buffer);
    if (!ReadFile(pipe, buffer, want, &got, nullptr)) return false;
    *moved = *moved || got > 0;
    size_t room = limit - std::min(limit, target.size());
    target.append(buffer, std::min<size_t>(room, got));
    if (got > room && truncated != nullptr) *truncated = true;
  }
}

// Reads both pipes until both are closed and gives the command's exit code. While the command
// runs there is no time limit; once it has ended, the pipes get limits.grace more.
DWORD collect(HANDLE process, HANDLE out, HANDLE err, const ShellLimits& limits,
              ProcessOutcome& outcome) {
  using Clock = std::chrono::steady_clock;
  bool out_open = true;
  bool err_open = true;
  bool ended = false;
  Clock::time_point deadline;
  while (out_open || err_open) {
    bool moved = false;
    if (out_open)
      out_open = drain(out, outcome.out, limits.max_out, &outcome.out_truncated, &moved);
    if (err_open) err_open = drain(err, outcome.err, limits.max_err, nullptr, &moved);
    if (ended && Clock::now() >= deadline) break;
    if (moved) continue;
    if (ended) {
      Sleep(kIdleWaitMs);
    } else if (WaitForSingleObject(process, kIdleWaitMs) == WAIT_OBJECT_0) {
      ended = true;
      deadline = Clock::now() + limits.grace;
    }
  }
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

}  // namespace

Result<ProcessOutcome> RunShellCommand(const std::string& command, const ShellLimits& limits) {
  Pipe out, err;
  if (!out.Open() || !err.Open()) return Status::Error(lastErrorText());
  UniqueHandle input = inheritableInput();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.valid() ? input.get() : nullptr;
  startup.hStdOutput = out.write_end.get();
  startup.hStdError = err.write_end.get();
  // "/S /C" takes the text between the first and the last quote as the command, verbatim; "/D"
  // leaves out the AutoRun commands of the registry, which could write into the output.
  std::wstring interpreter = commandInterpreter();
  std::wstring line = L"\"" + interpreter + L"\" /D /S /C \"" + WideFromUtf8(command) + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return Status::Error(lastErrorText());
  }
  UniqueHandle process_handle(process.hProcess);
  CloseHandle(process.hThread);
  // Only the child holds the write ends now, so the pipes close when it and its children end.
  out.write_end.Close();
  err.write_end.Close();
  input.Close();
  ProcessOutcome outcome;
  outcome.code = static_cast<int>(
      collect(process_handle.get(), out.read_end.get(), err.read_end.get(), limits, outcome));
  return outcome;
}

// ---- The terminal

namespace {

// A typed code is short; a longer line is refused rather than kept.
constexpr size_t kMaxLine = 1024;

// Turns the console's echo off (line editing stays on) while it lives.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input) {
    if (!GetConsoleMode(input_, &saved_)) return;
    active_ = SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() {
    if (active_) SetConsoleMode(input_, saved_);
  }

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

UniqueHandle openConsole(const wchar_t* name) {
  return UniqueHandle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
}

bool writeConsole(HANDLE output, const std::string& text) {
  std::wstring wide = WideFromUtf8(text);
  DWORD written = 0;
  return wide.empty() ||
         WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace

Result<std::string> AskTerminal(const std::string& prompt) {
  UniqueHandle input = openConsole(L"CONIN$");
  UniqueHandle output = openConsole(L"CONOUT$");
  DWORD mode = 0;
  if (!input.valid() || !output.valid() || !GetConsoleMode(input.get(), &mode)) {
    return Status::Error("no terminal to ask on (CONIN$: " + lastErrorText() + ")");
  }
  EchoOff quiet(input.get());
  if (!writeConsole(output.get(), prompt)) {
    return Status::Error("cannot write to CONOUT$: " + lastErrorText());
  }
  std::wstring line;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (!ReadConsoleW(input.get(), &c, 1, &got, nullptr)) {
      return Status::Error("cannot read from CONIN$: " + lastErrorText());
    }
    if (got == 0) return Status::Error("the terminal CONIN$ closed before a line was typed");
    if (c == L'\n') break;
    if (line.size() >= kMaxLine) return Status::Error("the line typed on CONIN$ is too long");
    line += c;
  }
  // With echo off the line end is not shown either.
  writeConsole(output.get(), "\r\n");
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return Utf8FromWide(line);
}

// ---- Network names

namespace {

// Winsock must be started once before its first use; it stays up for the process.
bool startWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

Result<std::vector<std::string>> ResolveHostAddresses(const std::string& host) {
  if (!startWinsock()) return Status::Error(systemText(static_cast<DWORD>(WSAGetLastError())));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
    return Status::Error(systemText(static_cast<DWORD>(rc)));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  std::vector<std::string> addresses;
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(at->ai_addr, static_cast<socklen_t>(at->ai_addrlen), text, sizeof text, nullptr,
                    0, NI_NUMERICHOST) == 0) {
      addresses.emplace_back(text);
    }
  }
  return addresses;
}

std::optional<std::string> NumericAddressBytes(const std::string& text) {
  startWinsock();
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    return std::string(reinterpret_cast<const char*>(bytes), 4);
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    return std::string(reinterpret_cast<const char*>(bytes), 16);
  }
  return std::nullopt;
}

// ---- The system's proxy

namespace {

constexpr wchar_t kInternetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<std::wstring> registryText(const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, text.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

}  // namespace

std::optional<SystemProxySettings> ReadSystemProxySettings() {
  DWORD enabled = 0;
  DWORD size = sizeof enabled;
  bool has_enable = RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable",
                                 RRF_RT_REG_DWORD, nullptr, &enabled, &size) == ERROR_SUCCESS;
  std::optional<std::wstring> server = registryText(L"ProxyServer");
  if (!has_enable && !server) return std::nullopt;
  SystemProxySettings settings;
  settings.enabled = has_enable && enabled != 0;
  settings.server = Utf8FromWide(server.value_or(L""));
  settings.override_list = Utf8FromWide(registryText(L"ProxyOverride").value_or(L""));
  return settings;
}

// ---- Standard streams

namespace {

// The most written at once: consoles of older Windows versions refuse much larger writes.
constexpr size_t kConsoleBlock = 32 << 10;

// The length of the longest prefix of at most `limit` bytes that does not end inside a UTF-8
// sequence (when the text has one that fits).
size_t wholeCharacters(std::string_view bytes, size_t limit) {
  if (bytes.size() <= limit) return bytes.size();
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  return end > 0 ? end : limit;
}

}  // namespace

Status WriteStandardStream(StandardStream stream, std::string_view bytes) {
  HANDLE handle =
      GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // A console is given the text as UTF-16, whatever its code page, which stays as the user set
  // it; pipes and files get the bytes as they are.
  DWORD console_mode = 0;
  const bool console = GetConsoleMode(handle, &console_mode) != 0;
  while (!bytes.empty()) {
    // UTF-16 takes up to twice the bytes: a console's blocks are a quarter of the limit.
    DWORD chunk =
        static_cast<DWORD>(wholeCharacters(bytes, console ? kConsoleBlock / 4 : kConsoleBlock));
    if (console) {
      std::wstring wide = WideFromUtf8(bytes.substr(0, chunk));
      DWORD written = 0;
      if (!wide.empty() &&
          !WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
        return Status::Error(lastErrorText());
      }
      bytes.remove_prefix(chunk);
      continue;
    }
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      DWORD error = GetLastError();
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
          error == ERROR_PIPE_NOT_CONNECTED) {
        return Status::Error(StatusCode::kOutputClosed, "standard output is closed");
      }
      return Status::Error(systemText(error));
    }
    bytes.remove_prefix(written);
  }
  return Status::Ok();
}

// ---- Time

Status FillRandomBytes(std::span<unsigned char> out) {
  // BCryptGenRandom takes a ULONG count: large requests go in pieces.
  constexpr size_t kPiece = size_t{1} << 30;
  for (size_t at = 0; at < out.size(); at += kPiece) {
    ULONG size = static_cast<ULONG>(std::min(kPiece, out.size() - at));
    NTSTATUS status =
        BCryptGenRandom(nullptr, out.data() + at, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      return Status::Error("the system's random number generator failed (status " +
                           std::to_string(static_cast<unsigned long>(status)) + ")");
    }
  }
  return Status::Ok();
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_s(&local, &time);
  return local;
}

// ---- TLS

bool VerifiesWithSystemCertificateStore() { return true; }

std::vector<std::string> DistrustedCertificates() {
  std::vector<std::string> out;
  for (DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
    HCERTSTORE store = CertOpenStore(
        CERT_STORE_PROV_SYSTEM_W, 0, 0,
        location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, L"Disallowed");
    if (store == nullptr) continue;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(store, cert)) {
      out.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    }
    CertCloseStore(store, 0);
  }
  return out;
}

// ---- Memory

// Nothing to fix on Windows: its heap gives blocks beyond a fixed size (about half a megabyte)
// their own mapping, and never moves that size.
void FixLargeAllocationThreshold() {}

// ---- Shared libraries

namespace {

// The value of an environment variable, or nullopt when it is not set.
std::optional<std::wstring> environmentValue(const std::wstring& name) {
  DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), size);
  value.resize(length);
  return value;
}

}  // namespace

Result<void*> LoadSharedLibrary(const char* name, std::span<const char* const> load_switches) {
  std::vector<std::optional<std::wstring>> saved;
  for (const char* variable : load_switches) {
    saved.push_back(environmentValue(WideFromUtf8(variable)));
    SetEnvironmentVariableW(WideFromUtf8(variable).c_str(), L"1");
  }
  HMODULE library = LoadLibraryW(WideFromUtf8(name).c_str());
  DWORD failure = GetLastError();
  for (size_t i = 0; i < load_switches.size(); ++i) {
    std::wstring variable = WideFromUtf8(load_switches[i]);
    SetEnvironmentVariableW(variable.c_str(), saved[i] ? saved[i]->c_str() : nullptr);
  }
  if (library == nullptr) {
    std::string why = systemText(failure);
    return Status::Error(std::string("cannot load ") + name + (why.empty() ? "" : ": " + why));
  }
  return reinterpret_cast<void*>(library);
}

void* SharedLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// ---- Program start

ProgramArguments::ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) words_.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
  } else {
    words_.assign(argv, argv + argc);
  }
  for (const std::string& word : words_) pointers_.push_back(word.c_str());
  pointers_.push_back(nullptr);
}

void IgnoreBrokenPipe() {}

// ---- Environment

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  std::optional<std::wstring> value = environmentValue(WideFromUtf8(name));
  if (!value) return std::nullopt;
  return Utf8FromWide(*value);
}

}  // namespace quillet::base
