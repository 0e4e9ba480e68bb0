#include "console/childreaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <exception>
#include <thread>

namespace CmdOutput {

namespace {

// Returns true when the child has been reaped or is no longer ours to reap.
bool reapIfEnded(pid_t pid, int options)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, options);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

} // namespace

void reapChild(pid_t pid) noexcept
{
    if (pid <= 0 || reapIfEnded(pid, WNOHANG))
        return;
    try {
        // The thread touches nothing but the pid it is given, so it needs no joining and may still
        // be blocked when the program exits (the child then goes to init, which reaps it).
        std::thread([pid] { reapIfEnded(pid, 0); }).detach();
    } catch (const std::exception&) {
        // No thread to be had: the child stays a zombie until the program ends, which is all that
        // can be done without blocking here.
    }
}

} // namespace CmdOutput
