#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
int wakeUpFds[2] = {-1, -1};
std::function<void()> cleanUpBeforeEnd;

extern "C" void noteSignal(int signalNumber)
{
    if (pendingSignal == 0)
        pendingSignal = signalNumber;
    // Wakes the event loop. A full pipe holds a wake-up already.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUpFds[1], &byte, 1);
    errno = saved;
}

} // namespace

namespace Termination {

void install(std::function<void()> cleanUp)
{
    if (wakeUpFds[0] >= 0)
        return;
    if (pipe2(wakeUpFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default actions
    cleanUpBeforeEnd = std::move(cleanUp);
    auto* notifier = new QSocketNotifier(wakeUpFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { endIfRequested(); });
    // Without SA_RESTART, a wait in poll() returns at once to look.
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

bool requested()
{
    return pendingSignal != 0;
}

void endIfRequested()
{
    const int signalNumber = pendingSignal;
    if (signalNumber == 0)
        return;
    // A clean-up that itself looks for a signal goes on; the outer call ends the program.
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    if (cleanUpBeforeEnd)
        cleanUpBeforeEnd();
    std::fflush(nullptr);
    std::_Exit(128 + signalNumber);
}

} // namespace Termination
