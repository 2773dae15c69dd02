// The Windows counterpart of termination_signals.cpp. Windows has no
// SIGTERM; a window program learns of the end of the session (logoff,
// shutdown, restart) through its top-level windows: each gets
// WM_QUERYENDSESSION, then WM_ENDSESSION, and once all have returned from
// WM_ENDSESSION the process may be ended at any moment. A hidden window of
// our own takes them, whatever Qt does with its windows (the offscreen
// platform has none), and runs the action on the GUI thread before it
// returns, so that the interpreter is ended and the copy of the text removed
// by then. WM_QUERYENDSESSION asks the window first (AskBeforeSessionEnd):
// with unsaved changes the user may save them, or call the end off. Closing the window itself (its close button, Alt+F4, WM_CLOSE from
// another program) is the window's own close event; quarvel.exe has no
// console whose close events it would need.
#include "app/termination_signals.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

namespace quarvel::app {

namespace {

// The hidden window's class, which a test finds it by.
const wchar_t kSessionWindowClass[] = L"QuarvelSessionEnd";

std::function<void()> g_action;
bool g_ran = false;
std::function<bool()> g_mayEnd;
// The question is open: a second query meanwhile is answered No.
bool g_asking = false;

// Runs the action once; a second end of the session finds it done.
void RunAction() {
  if (g_ran || !g_action) return;
  g_ran = true;
  g_action();
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION: {
      if (!g_mayEnd) return TRUE;  // nothing to save: the session may end
      if (g_asking) return FALSE;
      g_asking = true;
      const bool mayEnd = g_mayEnd();
      g_asking = false;
      return mayEnd ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
      if (wparam) RunAction();  // FALSE: the end was called off
      return 0;
    default: return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

// Makes the hidden window once.
void MakeSessionWindow() {
  // A hidden top-level window: message-only windows (HWND_MESSAGE) are not
  // told of the session's end.
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = SessionWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kSessionWindowClass;
  ::RegisterClassW(&windowClass);  // fails harmlessly when already registered
  static HWND window = nullptr;
  if (!window) {
    window = ::CreateWindowExW(0, kSessionWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                               nullptr, instance, nullptr);
  }
}

}  // namespace

void HandleTerminationSignals(std::function<void()> onSignal) {
  g_action = std::move(onSignal);
  g_ran = false;
  MakeSessionWindow();
}

void AskBeforeSessionEnd(std::function<bool()> mayEnd) {
  g_mayEnd = std::move(mayEnd);
  MakeSessionWindow();
}

}  // namespace quarvel::app

