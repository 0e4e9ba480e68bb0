#pragma once

#include <functional>

// Ending the program on SIGINT, SIGTERM and SIGHUP as closing its window does, whatever it is doing
// at the time: at the next place that looks for a signal (the event loop, a wait on the browser, the
// writing of the output file) what must be undone is undone and the clean-up runs, on the main
// thread, and the program ends with status 128 + the signal's number. A second signal while that
// runs ends the program at once. Until the handlers are installed, the signals keep their default
// actions.
namespace Termination {

// Installs the handlers, once. Needs the application object, for the event loop to look.
void install(std::function<void()> cleanUp);

// Whether a signal has come: the program is about to end.
bool requested();

// Ends the program now when a signal has come; returns otherwise. For the places that wait without
// the event loop.
void endIfRequested();

// Ends the program now with this status, as a signal would: for closing the window.
[[noreturn]] void endNow(int status);

// While it lives, its undo runs before the program ends by a signal or by endNow(): for what must
// not outlive a sudden end, such as a file half written. Made and ended on the main thread.
class Undo
{
public:
    explicit Undo(std::function<void()> undo);
    ~Undo();
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

private:
    std::function<void()> m_undo;
};

} // namespace Termination
