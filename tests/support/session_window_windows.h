// The hidden top-level window by which a program learns of the end of the
// Windows session (app/termination_signals_windows.cpp), for the tests that
// send it the session's messages. Windows only, after <windows.h>.
#pragma once

#include <string_view>

namespace quarvel::test {

// The session window of the process `pid`, or null.
inline HWND SessionWindow(DWORD pid) {
  struct TSearch {
    DWORD Pid;
    HWND Found;
  } search{pid, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<TSearch*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (owner != search->Pid || std::wstring_view(name) != L"QuarvelSessionEnd") return TRUE;
        search->Found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

}  // namespace quarvel::test
