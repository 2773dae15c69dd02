// The Windows counterpart of termination_signals.cpp. Windows has no
// SIGTERM; a program learns that it must end in two ways:
//   - the end of the session (logoff, shutdown, restart): every top-level
//     window gets WM_QUERYENDSESSION, then WM_ENDSESSION; once all have
//     returned from WM_ENDSESSION the process may be ended at any moment;
//   - a console it is attached to (a start from cmd.exe with the console
//     kept) being closed, or Ctrl+C / Ctrl+Break in it: the console's
//     handler runs on a thread of its own, and the process ends when the
//     handler returns from the close, logoff and shutdown events.
// Both run the action on the GUI thread and return only when it has run, so
// that the interpreter is ended and the copy of the text removed before
// Windows ends the process. Closing the window itself (its close button,
// Alt+F4, WM_CLOSE from another program) is the window's own close event.
#include "app/termination_signals.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quarvel::app {

namespace {

// The hidden window's class, which a test finds it by.
const wchar_t kSessionWindowClass[] = L"QuarvelSessionEnd";

std::function<void()>* g_action = nullptr;
bool g_ran = false;

// Runs the action once; later requests find it done.
void RunAction() {
  if (g_ran || !g_action) return;
  g_ran = true;
  (*g_action)();
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing to save: the session may end
    case WM_ENDSESSION:
      if (wparam) RunAction();  // FALSE: the end was called off
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

BOOL WINAPI ConsoleHandler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // This thread is not the GUI thread: hand the action over and wait.
      QMetaObject::invokeMethod(QCoreApplication::instance(), &RunAction,
                                Qt::BlockingQueuedConnection);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void HandleTerminationSignals(std::function<void()> onSignal) {
  static std::function<void()> action;
  action = std::move(onSignal);
  g_action = &action;
  g_ran = false;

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

  ::SetConsoleCtrlHandler(ConsoleHandler, TRUE);
}

}  // namespace quarvel::app
