#include "cmd/startup_guard.h"

#ifdef _WIN32
// windows.h must come before tlhelp32.h.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/log.h"
#endif

namespace quillet::cmd {

#ifdef _WIN32
namespace {

// The executable file name of the given process in the process list, if it is there.
std::optional<std::wstring> processExeName(DWORD pid, DWORD* parent_pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::optional<std::wstring> name;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      if (parent_pid != nullptr) *parent_pid = entry.th32ParentProcessID;
      name = std::wstring(entry.szExeFile);
      break;
    }
  }
  CloseHandle(snapshot);
  return name;
}

}  // namespace

void StartupGuard() {
  DWORD parent = 0;
  if (!processExeName(GetCurrentProcessId(), &parent)) return;
  std::optional<std::wstring> parent_name = processExeName(parent, nullptr);
  if (!parent_name || *parent_name != L"explorer.exe") return;
  base::WriteStderr(
      "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
  Sleep(5000);
  std::exit(1);
}
#else
void StartupGuard() {}
#endif

}  // namespace quillet::cmd
