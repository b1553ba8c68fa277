// Runs the built program as a Windows process: the test's byte strings are
// OEM code page text, as the program's are, and its exit code is the status.

#include <windows.h>

#include <string>

#include "program.h"
#include "temp_dir.h"

namespace zemvar::test {
namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  std::wstring out(text.size(), L'\0');
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// One argument quoted so that the program's parse gives it back unchanged.
std::wstring commandWord(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// The program beside the running test executable.
std::wstring programPath() {
  wchar_t self[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"zemvar.exe";
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Outcome runProgram(const std::string& dir, const std::vector<std::string>& arguments,
                   const Start& start) {
  const std::vector<std::string>& environment = start.environment;
  const std::vector<std::string>& launcher = start.launcher;
  Outcome outcome;
  if (!launcher.empty()) {
    outcome.err = "a launcher is a POSIX test's tool";
    return outcome;
  }
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = nullptr;
  if (start.closedOutput) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr;
    if (::CreatePipe(&reader, &out, &inherit, 0)) ::CloseHandle(reader);
  } else {
    out = inheritable(wide(outPath), GENERIC_WRITE, CREATE_NEW);
  }
  HANDLE err = inheritable(wide(errPath), GENERIC_WRITE, CREATE_NEW);

  std::wstring program = programPath();
  std::wstring commandLine = commandWord(program);
  for (const std::string& a : arguments) commandLine += L" " + commandWord(wide(a));

  // The test's own environment with the given variables added or replaced.
  std::wstring block;
  for (const std::string& variable : environment) block += wide(variable) + L'\0';
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* v = own; *v; v += std::wcslen(v) + 1) {
    std::wstring entry = v;
    std::wstring name = entry.substr(0, entry.find(L'=', 1) + 1);
    bool replaced = false;
    for (const std::string& variable : environment) replaced |= wide(variable).rfind(name, 0) == 0;
    if (!replaced) block += entry + L'\0';
  }
  ::FreeEnvironmentStringsW(own);
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  DWORD startError = 0;
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, block.data(), wide(dir).c_str(), &startup,
                       &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    outcome.status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    startError = ::GetLastError();
  }
  for (HANDLE h : {in, out, err}) ::CloseHandle(h);
  if (!start.closedOutput) outcome.out = readFile(outPath);
  outcome.err = readFile(errPath);
  // Said, so that a process that died before the program ran (as a wine
  // process can) is told from a run that failed without a word.
  if (startError)
    outcome.err += "the program could not be started: Win32 error " + std::to_string(startError);
  return outcome;
}

}  // namespace zemvar::test
