// Starts the command line given as its arguments with its own standard handles, waits for it,
// and exits with its exit status. Built twice: as explorer.exe, a stand-in for the desktop
// shell, and as with_env.exe, which lets the tests set the variables that wine itself fills in.
//
// wine replaces HOME, USERPROFILE, HOMEDRIVE and HOMEPATH with its own values when it starts a
// program. A test passes QUILLET_WINE_SET_<NAME>=<value> to set NAME (even to an empty text)
// and QUILLET_WINE_UNSET_<NAME> to remove it; both kinds of control variable are removed before
// the command starts.
//
// More control variables stage what only another Windows program can:
//   QUILLET_WINE_HOLD=<ms>,<path>  keeps <path> open (read, write and delete sharing, as a
//                                  reader of a cache does) from before the command starts until
//                                  <ms> milliseconds have passed; -1 holds it until the end.
//   QUILLET_WINE_HOLD_EXCLUSIVE=<ms>,<path>  the same without sharing, as a backup tool or a
//                                  scanner may hold a file: no one else can open it meanwhile.
//   QUILLET_WINE_STDOUT=disconnected  gives the command, as its standard output, a named pipe
//                                  whose server end is already disconnected.
//   QUILLET_WINE_CODE_PAGE=<cp>    sets the console's output code page before the command and
//                                  writes "code page: <before> -> <after>" to standard error
//                                  when it has ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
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

struct Controls {
  std::wstring hold;  // "<ms>,<path>"
  bool hold_exclusive = false;
  std::wstring stdout_as;  // "disconnected"
  std::wstring code_page;  // the console's output code page to set
};

DWORD WINAPI closeLater(void* parameter) {
  auto* held = static_cast<std::pair<HANDLE, DWORD>*>(parameter);
  Sleep(held->second);
  CloseHandle(held->first);
  return 0;
}

// Opens the file named by `hold` (sharing it, unless `exclusive`) and closes it on a thread
// after the time it gives.
void holdFile(const std::wstring& hold, bool exclusive) {
  size_t comma = hold.find(L',');
  if (comma == std::wstring::npos) return;
  long ms = std::wcstol(hold.substr(0, comma).c_str(), nullptr, 10);
  DWORD sharing = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(hold.substr(comma + 1).c_str(), GENERIC_READ, sharing, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fwprintf(stderr, L"launcher: cannot open %ls: error %lu\n", hold.c_str() + comma + 1,
                  static_cast<unsigned long>(GetLastError()));
    return;
  }
  if (ms < 0) return;  // closed when the launcher ends
  auto* held = new std::pair<HANDLE, DWORD>(file, static_cast<DWORD>(ms));
  HANDLE thread = CreateThread(nullptr, 0, closeLater, held, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

HANDLE inheritable(HANDLE handle) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

// The client end of a named pipe whose server has disconnected it, inheritable.
HANDLE disconnectedPipe() {
  std::wstring name = L"\\\\.\\pipe\\quillet-launcher-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  ConnectNamedPipe(server, nullptr);
  DisconnectNamedPipe(server);
  return client;
}

// Carries out the control variables, then removes them.
void applyControlVariables(Controls& controls) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) entries.emplace_back(at);
  FreeEnvironmentStringsW(block);
  for (const std::wstring& entry : entries) {
    size_t equals = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, equals);
    std::wstring value = equals == std::wstring::npos ? L"" : entry.substr(equals + 1);
    if (name == L"QUILLET_WINE_HOLD" || name == L"QUILLET_WINE_HOLD_EXCLUSIVE") {
      controls.hold = value;
      controls.hold_exclusive = name == L"QUILLET_WINE_HOLD_EXCLUSIVE";
    } else if (name == L"QUILLET_WINE_STDOUT") {
      controls.stdout_as = value;
    } else if (name == L"QUILLET_WINE_CODE_PAGE") {
      controls.code_page = value;
    } else if (startsWith(name, kSet)) {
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
  Controls controls;
  applyControlVariables(controls);
  wchar_t* child_command = _wcsdup(argumentsOf(GetCommandLineW()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!controls.hold.empty()) holdFile(controls.hold, controls.hold_exclusive);
  if (controls.stdout_as == L"disconnected") {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(GetStdHandle(STD_INPUT_HANDLE));
    startup.hStdOutput = disconnectedPipe();
    startup.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
  }
  UINT code_page_before = 0;
  if (!controls.code_page.empty()) {
    SetConsoleOutputCP(static_cast<UINT>(std::wcstoul(controls.code_page.c_str(), nullptr, 10)));
    code_page_before = GetConsoleOutputCP();
  }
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
  if (!controls.code_page.empty()) {
    std::fwprintf(stderr, L"code page: %u -> %u\n", code_page_before, GetConsoleOutputCP());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
