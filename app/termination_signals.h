// Ends the program in an orderly way on SIGTERM, SIGINT and SIGHUP: the
// signal handler only writes a byte into a pipe, and the event loop, woken by
// it, runs the given action (stop the check, quit), so that every destructor
// runs and a temporary copy of the text is removed. The Windows counterpart
// (termination_signals_windows.cpp) answers the end of the session and the
// console's close events.
#pragma once

#include <functional>

namespace quarvel::app {

// Runs `onSignal` on the GUI thread after each of these signals. Call once,
// after the application object exists. On Windows the process may be ended
// as soon as `onSignal` returns: it must leave nothing behind by then.
void HandleTerminationSignals(std::function<void()> onSignal);

// Asks `mayEnd` before the desktop session ends (a logout, a shutdown), on
// the GUI thread, with the user able to answer; false calls the end off, as
// far as the session allows. Linux: the session manager's request to save
// (QGuiApplication::commitDataRequest); Windows: WM_QUERYENDSESSION, to the
// same hidden window that hears WM_ENDSESSION. A termination signal asks
// nothing.
void AskBeforeSessionEnd(std::function<bool()> mayEnd);

}  // namespace quarvel::app
