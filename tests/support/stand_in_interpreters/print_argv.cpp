// A stand-in program for the Windows process tests. By default it prints each
// argument it received, as the C runtime parsed its command line, in
// brackets on a line of its own (UTF-8), and ends with exit code 0. A first
// argument chooses another behaviour:
//   --exit N           ends with exit code N
//   --flood            writes 17 MiB, more than the capture keeps
//   --sleep            sleeps for a minute
//   --spawn FILE       starts a copy of itself with --sleep, writes that
//                      process's id into FILE, then sleeps for a minute
//   --caller FILE      runs a copy of itself with --spawn FILE through the
//                      engine's RunProcess, without a time bound
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "engine/process.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

int Spawn(const wchar_t* pidFile) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return 3;
  }
  std::FILE* file = _wfopen(pidFile, L"wb");
  if (!file) return 4;
  std::fprintf(file, "%lu", static_cast<unsigned long>(info.dwProcessId));
  std::fclose(file);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  ::Sleep(60000);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"--exit") == 0) return _wtoi(argv[2]);
  if (argc >= 2 && std::wcscmp(argv[1], L"--flood") == 0) {
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 17; ++i) std::fwrite(block.data(), 1, block.size(), stdout);
    return 0;
  }
  if (argc >= 2 && std::wcscmp(argv[1], L"--sleep") == 0) {
    ::Sleep(60000);
    return 0;
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"--spawn") == 0) return Spawn(argv[2]);
  if (argc >= 3 && std::wcscmp(argv[1], L"--caller") == 0) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    quarvel::TRunRequest request;
    request.program = Utf8(self);
    request.arguments = {"--spawn", Utf8(argv[2])};
    return quarvel::RunProcess(request).status == quarvel::TRunStatus::Finished ? 0 : 5;
  }
  for (int i = 1; i < argc; ++i) std::printf("[%s]\n", Utf8(argv[i]).c_str());
  return 0;
}
