// The console of the Windows build: binary-mode standard streams, and the parent process looked up
// in a Toolhelp snapshot of the process list.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// tlhelp32.h needs the declarations of windows.h.
#include <tlhelp32.h>

#include <cstdio>

#include "base/console.h"
#include "base/windows_text.h"

namespace quillet::base {
namespace {

// Closes a snapshot handle when the lookup ends.
struct Snapshot {
  HANDLE handle = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ~Snapshot() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// The snapshot's entry for the process pid, if the process is in it.
std::optional<PROCESSENTRY32W> findProcess(const Snapshot& snapshot, DWORD pid) {
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot.handle, &entry); ok;
       ok = Process32NextW(snapshot.handle, &entry)) {
    if (entry.th32ProcessID == pid) return entry;
  }
  return std::nullopt;
}

}  // namespace

void PrepareConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The console's code page is left alone: WriteStandardStream hands a console UTF-16.
}

std::optional<std::string> ParentProcessName() {
  Snapshot snapshot;
  if (snapshot.handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<PROCESSENTRY32W> self = findProcess(snapshot, GetCurrentProcessId());
  if (!self) return std::nullopt;
  std::optional<PROCESSENTRY32W> parent = findProcess(snapshot, self->th32ParentProcessID);
  if (!parent) return std::nullopt;
  return Utf8FromWide(parent->szExeFile);
}

}  // namespace quillet::base
