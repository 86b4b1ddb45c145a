#pragma once

#include <functional>

// Turns SIGTERM/SIGINT into a call of action (by default a quit of the event loop) from the event
// loop, so the single-instance guard and open projects are released as on a window close. Call first
// thing: a signal that arrives before the application object exists is kept and acted on once the
// event loop runs.
void quitOnTerminationSignals(std::function<void()> action = {});
