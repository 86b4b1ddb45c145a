#pragma once

#include <functional>

// Turns the first SIGTERM/SIGINT into a call of onSignal in the main thread's event loop (empty: a
// normal quit), so the single-instance guard and open projects are released as on a window close.
// A further signal ends the process at once, for a shutdown that hangs. Call first thing: a signal
// that arrives before the application object exists is kept and acted on once the event loop runs.
void quitOnTerminationSignals(std::function<void()> onSignal = {});
