// A stand-in PHP interpreter for the window's tests on Windows, where the
// tests cannot use shell scripts. Copied under any name (php.exe, ...), it
// reads what to do from a file beside it with the same name and ".txt" in
// place of ".exe":
//   sleep           writes its process id into interpreter.pid beside it,
//                   then sleeps for a minute (until the check ends it)
//   exit N          followed by lines that it prints to standard output,
//                   then ends with exit code N
// Its arguments are ignored.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int wmain() {
  wchar_t buffer[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
  std::wstring self(buffer, length);
  const std::wstring folder = self.substr(0, self.find_last_of(L"\\/") + 1);
  std::wstring script = self;
  if (script.size() > 4) script.resize(script.size() - 4);
  script += L".txt";

  std::ifstream in(script.c_str(), std::ios::binary);
  std::string command;
  if (!in || !std::getline(in, command)) {
    std::fputs("stand-in: no instructions beside the program\n", stderr);
    return 100;
  }
  if (!command.empty() && command.back() == '\r') command.pop_back();
  if (command == "sleep") {
    std::ofstream pid((folder + L"interpreter.pid").c_str(), std::ios::binary);
    pid << ::GetCurrentProcessId() << '\n';
    pid.close();
    ::Sleep(60000);
    return 0;
  }
  if (command.rfind("exit ", 0) == 0) {
    const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fwrite(rest.data(), 1, rest.size(), stdout);
    std::fflush(stdout);
    return std::stoi(command.substr(5));
  }
  std::fputs("stand-in: unknown instruction\n", stderr);
  return 100;
}
