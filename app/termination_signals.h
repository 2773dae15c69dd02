// Ends the program in an orderly way on SIGTERM, SIGINT and SIGHUP: the
// signal handler only writes a byte into a pipe, and the event loop, woken by
// it, runs the given action (stop the check, quit), so that every destructor
// runs and a temporary copy of the text is removed.
#pragma once

#include <functional>

namespace quarvel::app {

// Runs `onSignal` on the GUI thread after each of these signals. Call once,
// after the application object exists. Does nothing where there are no such
// signals.
void HandleTerminationSignals(std::function<void()> onSignal);

}  // namespace quarvel::app
