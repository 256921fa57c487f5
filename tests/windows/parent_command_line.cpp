// Writes the command line of the process that started it, as UTF-8, to standard output; exit
// status 1 when it cannot be read. The unit tests start it through RunShellCommand to see how
// cmd.exe was started, since wine's cmd.exe does not expand %CMDCMDLINE%.
#include <windows.h>
#include <winternl.h>

#include <string>

namespace {

bool readMemory(HANDLE process, const void* address, void* target, SIZE_T size) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, address, target, size, &got) && got == size;
}

// The command line of process `pid`, read from its process parameters.
bool commandLineOf(DWORD pid, std::wstring* line) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return false;
  PROCESS_BASIC_INFORMATION basic{};
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  bool ok = NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                      nullptr) == 0 &&
            readMemory(process, basic.PebBaseAddress, &peb, sizeof peb) &&
            readMemory(process, peb.ProcessParameters, &parameters, sizeof parameters);
  if (ok) {
    line->resize(parameters.CommandLine.Length / sizeof(wchar_t));
    ok = readMemory(process, parameters.CommandLine.Buffer, line->data(),
                    parameters.CommandLine.Length);
  }
  CloseHandle(process);
  return ok;
}

}  // namespace

int main() {
  PROCESS_BASIC_INFORMATION self{};
  if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &self, sizeof self,
                                nullptr) != 0) {
    return 1;
  }
  std::wstring line;
  if (!commandLineOf(static_cast<DWORD>(self.InheritedFromUniqueProcessId), &line)) {
    return 1;
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
  return 0;
}
