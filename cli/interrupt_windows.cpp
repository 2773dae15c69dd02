// Ending quarvel-cli on Windows by Ctrl-C, Ctrl-Break or the console closing:
// the system calls the handler on a thread of its own; it stops every
// running check (whose job ends the interpreter and what it started), waits
// bounded until they have cleaned up, and lets the default handling end the
// process.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "cli/interrupt.h"

namespace quarvel {

namespace {

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  StopChecksAndWait();
  return FALSE;  // the default handler ends the process
}

}  // namespace

void CatchEndSignals() { ::SetConsoleCtrlHandler(&OnControlEvent, TRUE); }

}  // namespace quarvel
