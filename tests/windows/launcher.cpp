// A stand-in for the desktop shell: built as explorer.exe, it starts the command line given as
// its arguments with its own standard handles, waits for it, and exits with its exit status.
#include <windows.h>

#include <cwchar>

namespace {

// The command line after the launcher's own name, which may be quoted.
const wchar_t* argumentsOf(const wchar_t* command_line) {
  const wchar_t* p = command_line;
  if (*p == L'"') {
    p = std::wcschr(p + 1, L'"');
    p = p != nullptr ? p + 1 : command_line + std::wcslen(command_line);
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int main() {
  wchar_t* child_command = _wcsdup(argumentsOf(GetCommandLineW()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, child_command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 127;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
