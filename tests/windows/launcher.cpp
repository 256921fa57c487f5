// Starts the command line given as its arguments with its own standard handles, waits for it,
// and exits with its exit status. Built twice: as explorer.exe, a stand-in for the desktop
// shell, and as with_env.exe, which lets the tests set the variables that wine itself fills in.
//
// wine replaces HOME, USERPROFILE, HOMEDRIVE and HOMEPATH with its own values when it starts a
// program. A test passes QUILLET_WINE_SET_<NAME>=<value> to set NAME (even to an empty text)
// and QUILLET_WINE_UNSET_<NAME> to remove it; both kinds of control variable are removed before
// the command starts.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kSet[] = L"QUILLET_WINE_SET_";
constexpr wchar_t kUnset[] = L"QUILLET_WINE_UNSET_";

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

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// Carries out the control variables, then removes them.
void applyControlVariables() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) entries.emplace_back(at);
  FreeEnvironmentStringsW(block);
  for (const std::wstring& entry : entries) {
    size_t equals = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, equals);
    std::wstring value = equals == std::wstring::npos ? L"" : entry.substr(equals + 1);
    if (startsWith(name, kSet)) {
      SetEnvironmentVariableW(name.substr(std::wcslen(kSet)).c_str(), value.c_str());
    } else if (startsWith(name, kUnset)) {
      SetEnvironmentVariableW(name.substr(std::wcslen(kUnset)).c_str(), nullptr);
    } else {
      continue;
    }
    SetEnvironmentVariableW(name.c_str(), nullptr);
  }
}

}  // namespace

int main() {
  applyControlVariables();
  wchar_t* child_command = _wcsdup(argumentsOf(GetCommandLineW()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // wine under load now and then fails to start a process that exists; the command has not run
  // then, so trying again changes nothing else. The last failure is told, with its error code.
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(nullptr, child_command, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process);
  }
  if (!started) {
    std::fwprintf(stderr, L"launcher: cannot start %ls: error %lu\n", child_command,
                  static_cast<unsigned long>(GetLastError()));
    return 127;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
