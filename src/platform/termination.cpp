#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
int wakeUpFds[2] = {-1, -1};
std::function<void()> cleanUpBeforeEnd;
std::vector<const std::function<void()>*> undos; // in the order made
bool ending = false;

extern "C" void noteSignal(int signalNumber)
{
    // Asked twice, the program does not wait for a clean-up that may hang.
    if (pendingSignal != 0)
        _exit(128 + signalNumber);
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
    // A clean-up that itself looks for a signal goes on; the outer call ends the program.
    const int signalNumber = pendingSignal;
    if (signalNumber != 0 && !ending)
        endNow(128 + signalNumber);
}

void endNow(int status)
{
    if (ending)
        std::_Exit(status);
    ending = true;
    // Newest first: the last made may stand on the earlier ones. Copied, since an undo may end its
    // own keeper.
    std::vector<std::function<void()>> pending;
    for (auto undo = undos.crbegin(); undo != undos.crend(); ++undo)
        pending.push_back(**undo);
    undos.clear();
    for (const std::function<void()>& undo : pending)
        undo();
    if (cleanUpBeforeEnd)
        cleanUpBeforeEnd();
    std::fflush(nullptr);
    std::_Exit(status);
}

Undo::Undo(std::function<void()> undo) : m_undo(std::move(undo))
{
    undos.push_back(&m_undo);
}

Undo::~Undo()
{
    undos.erase(std::remove(undos.begin(), undos.end(), &m_undo), undos.end());
}

} // namespace Termination
