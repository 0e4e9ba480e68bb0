#pragma once

#include <functional>

// Ending the program on SIGINT, SIGTERM and SIGHUP as closing its window does, whatever it is doing
// at the time: at the next place that looks for a signal (the event loop, a wait on the browser, the
// writing of the output file) the clean-up runs on the main thread, and the program ends with status
// 128 + the signal's number. Until the handlers are installed, the signals keep their default
// actions.
namespace Termination {

// Installs the handlers, once. Needs the application object, for the event loop to look.
void install(std::function<void()> cleanUp);

// Whether a signal has come: the program is about to end.
bool requested();

// Ends the program now when a signal has come; returns otherwise. For the places that wait without
// the event loop, and for those that must undo what they started before the program ends.
void endIfRequested();

} // namespace Termination
