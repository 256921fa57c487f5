// The platform seam: everything that differs between operating systems, behind a few small
// functions. Each system has one implementation file (platform_posix.cpp, ...); no other file
// includes a system header. Paths and texts are UTF-8 bytes; failures are values.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillet::base {

// ---- Files

struct FileContent {
  enum class State { kRead, kMissing, kUnreadable };
  State state = State::kMissing;
  std::string bytes;   // the file's content when kRead
  std::string reason;  // why it could not be read when kUnreadable (never the file's content)
  // kUnreadable because another program holds the file without sharing it (Windows), even
  // after the bounded wait: the file itself may be fine.
  bool in_use = false;
};

// Reads the whole file at `path` when it is a regular file of at most `max_bytes` bytes; the
// null device (/dev/null, NUL), the usual way to switch a file off, reads as an empty file.
// kMissing when the path or one of its parents does not exist. kUnreadable for everything else:
// no permission, a directory, a FIFO or other device (opened without blocking, then refused),
// a file beyond the limit (reading stops there), an I/O error. On Windows a file that another
// program holds without sharing is tried again for about two seconds, then is kUnreadable with
// in_use set.
FileContent ReadRegularFile(const std::string& path, size_t max_bytes);

// What a path names, following links.
enum class PathKind { kNothing, kDirectory, kOther };

// kNothing also when the path cannot be looked at (no permission on a parent, say).
PathKind KindOfPath(const std::string& path);

// The working directory; the error is the system's reason.
Result<std::string> CurrentDirectory();

// Replaces `path` with `bytes` through a temporary file in the same directory, renamed over
// the target, so a reader sees the old or the new content, never a part, and the folder is
// synced after the rename. The file is left readable and writable by its owner only. The
// directory must exist. The error names the file. On POSIX systems a symbolic link is kept: the
// file it leads to is replaced, in that file's own folder (a link that leads nowhere is an
// error); the file keeps its owner when that is another user, or is not replaced where the
// process may not set it (only root may); a new file that root writes into another user's
// folder is that user's. Another name of a hard-linked file keeps the old content. On Windows,
// where another process's open handle refuses the rename, it is tried again for about two
// seconds.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// ---- Advisory locks

// A held lock: a file descriptor on POSIX, a file HANDLE on Windows.
using LockHandle = std::intptr_t;

// Takes an exclusive advisory lock on the file at `path` (flock on POSIX, LockFileEx on
// Windows), creating it readable and writable by its owner only when missing (made by root in
// another user's folder, it is that user's); its directory must exist. Another process's lock is
// waited for up to `wait`; then the error has code kConflict. Other errors give the system's
// reason. Locks of two opens in one process exclude each other too. Release it with UnlockFile.
Result<LockHandle> LockFileExclusive(const std::string& path, std::chrono::milliseconds wait);

// Releases a lock LockFileExclusive gave and closes its handle.
void UnlockFile(LockHandle lock);

// ---- Processes

struct ProcessOutcome {
  bool signaled = false;  // ended by a signal; `code` is then the signal's number
  int code = 0;           // the exit status, or the signal's number
  std::string out;        // standard output, at most the limit asked for
  bool out_truncated = false;
  std::string err;  // standard error, at most the limit asked for (the rest is dropped)
};

struct ShellLimits {
  size_t max_out = 0;
  size_t max_err = 0;
  // Once the command itself has ended, output still arriving (from a background child that
  // holds the pipes open) is waited for this long, then the pipes are closed.
  std::chrono::milliseconds grace{1000};
};

// Runs `command` through the system's shell (/bin/sh -c; on Windows cmd.exe /D /S /C, without
// the user's AutoRun commands) with the process's environment and standard input, capturing
// standard output and error, and waits for it without a time limit. Fails only when it cannot be
// started; the error is the system's reason.
Result<ProcessOutcome> RunShellCommand(const std::string& command, const ShellLimits& limits);

// ---- The terminal

// Shows `prompt` on the controlling terminal (not standard output) and reads one line from it
// with echo off, giving the line without its end. Fails with a message naming the terminal
// when there is none, or when it ends or the line grows beyond a kilobyte before a line end.
Result<std::string> AskTerminal(const std::string& prompt);

// ---- Network names

// The numeric addresses ("127.0.0.1", "::1") that the system's resolver gives for `host`; in the
// portable Linux program, c-ares's, which reads /etc/hosts and /etc/resolv.conf itself.
Result<std::vector<std::string>> ResolveHostAddresses(const std::string& host);

// The 4 bytes of a numeric IPv4 address or the 16 of an IPv6 one; nullopt for anything else.
std::optional<std::string> NumericAddressBytes(const std::string& text);

// ---- Program start

// The program's arguments as UTF-8, the program's name first. Windows gives argv in the process
// code page, which need not be UTF-8 (a manifest's UTF-8 code page is ignored before Windows 10
// 1903), so there they are read from the wide command line; elsewhere they are argv as given.
class ProgramArguments {
 public:
  ProgramArguments(int argc, char** argv);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;
  int count() const { return static_cast<int>(words_.size()); }
  const char* const* values() const { return pointers_.data(); }  // count() of them, then null

 private:
  std::vector<std::string> words_;
  std::vector<const char*> pointers_;
};

// Makes writes to a closed pipe or socket fail (EPIPE) instead of raising SIGPIPE, so that
// `quillet ... | head` reports the closed output. Programs the process starts get the default
// disposition back. Windows has no such signal.
void IgnoreBrokenPipe();

// ---- Environment

// The value of an environment variable as UTF-8; nullopt when it is not set. On Windows it is
// read from the wide environment, whatever the process code page.
std::optional<std::string> EnvironmentVariable(std::string_view name);

// Whether a path taken from the environment may name variables as %NAME%, as cmd.exe writes
// them (Windows), besides $NAME and ${NAME}.
#ifdef _WIN32
inline constexpr bool kPercentVariableReferences = true;
#else
inline constexpr bool kPercentVariableReferences = false;
#endif

// ---- The system's proxy

// The proxy the user set in the system's own settings (Windows: Internet Options, under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings), as
// written there; nullopt where the system has no such settings or none are stored.
struct SystemProxySettings {
  bool enabled = false;       // ProxyEnable
  std::string server;         // ProxyServer: "host:port" or "http=host:port;https=host:port"
  std::string override_list;  // ProxyOverride: ';'-separated patterns, "<local>"
};
std::optional<SystemProxySettings> ReadSystemProxySettings();

// ---- Standard streams

enum class StandardStream { kOutput, kError };

// Writes all of `bytes` to standard output or standard error as they are, in whole blocks: a
// console never receives a character split across writes, and is written UTF-16 (Windows), so
// that its code page stays as the user set it. The error is kOutputClosed when the
// reader of a pipe has gone, otherwise the system's reason.
Status WriteStandardStream(StandardStream stream, std::string_view bytes);

// ---- Random numbers

// Fills `out` with random bytes from the operating system (getrandom on Linux, the system's
// preferred generator on Windows), for names and delays that must differ between processes.
// Fails, with the system's reason, only where the system offers no such source.
Status FillRandomBytes(std::span<unsigned char> out);

// ---- Time

// The broken-down local time of `time`.
std::tm LocalTime(std::time_t time);

// ---- TLS

// True where TLS servers are checked against the system's certificate store when no CA bundle
// is named (Windows); elsewhere the TLS library's default bundle serves, or, in the portable
// Linux program, whose libraries have no default, the bundle it looks for at start
// (SearchesForCaBundle).
bool VerifiesWithSystemCertificateStore();

// True in the portable Linux program: with no CA bundle named, it looks for the system's own
// (SSL_CERT_FILE, SSL_CERT_DIR, then the places each family of distributions keeps it).
#ifdef QUILLET_PORTABLE
inline constexpr bool kSearchesForCaBundle = true;
#else
inline constexpr bool kSearchesForCaBundle = false;
#endif

// The certificates (DER) the system marks as never to be trusted: on Windows those of the
// user's and the machine's Disallowed stores; elsewhere none.
std::vector<std::string> DistrustedCertificates();

// ---- Memory

// Makes the allocator give every block of kLargeAllocationBytes or more its own mapping for the
// whole run, returned to the system when freed. glibc otherwise raises that threshold to the
// size of each such block freed, after which large buffers come from the heap, which cannot
// shrink below blocks allocated after them: the peak would grow with the number of pages read.
// Call once at start-up, before other threads start; the Windows heap has no such setting.
inline constexpr size_t kLargeAllocationBytes = size_t{128} << 10;
void FixLargeAllocationThreshold();

// ---- Shared libraries

// Whether the libraries that only a request needs (libcurl, OpenSSL's libcrypto) are opened at
// their first use with LoadSharedLibrary rather than linked into the program. On Linux they are,
// so that a run that sends nothing (help texts, refused command lines) never loads them; the
// build links them only where this is false. The portable Linux program (QUILLET_PORTABLE) links
// them in and loads no shared library at all.
#if defined(__linux__) && !defined(QUILLET_PORTABLE)
inline constexpr bool kOpensRequestLibrariesAtFirstUse = true;
#else
inline constexpr bool kOpensRequestLibrariesAtFirstUse = false;
#endif

// Loads a shared library by file name for the rest of the process, or fails with "cannot load
// NAME" and the system's reason ("cannot load NAME: reason"). Each environment variable named in
// `load_switches` is "1" while the library and its dependencies load and run their initialisers,
// and is restored afterwards, so that the switch reaches them and no process started later. Call it
// before other threads start.
Result<void*> LoadSharedLibrary(const char* name, std::span<const char* const> load_switches = {});

// The address of a library's symbol, or nullptr.
void* SharedLibrarySymbol(void* library, const char* name);

}  // namespace quillet::base
