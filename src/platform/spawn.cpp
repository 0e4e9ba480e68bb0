#include "platform/spawn.h"

#include "platform/failure.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long a child may take to start its program (or to say that it could not).
constexpr int startTimeoutMs = 10000;

[[noreturn]] void fail(const QString& program, int error)
{
    throw Failure(Failure::numberForError(error),
                  QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(error))));
}

// The paths to try, in order: the program's own when it names a folder, else each folder of PATH.
std::vector<QByteArray> candidatesFor(const QString& program)
{
    const QByteArray name = QFile::encodeName(program);
    if (program.contains(u'/'))
        return {name};
    QByteArray path = qgetenv("PATH");
    if (path.isNull())
        path = "/bin:/usr/bin";
    std::vector<QByteArray> candidates;
    for (const QByteArray& folder : path.split(':'))
        candidates.push_back((folder.isEmpty() ? QByteArray(".") : folder) + '/' + name);
    return candidates;
}

// In the child, between fork and exec: async-signal-safe calls only. Tells the parent why it could
// not go on through the status pipe and ends.
[[noreturn]] void childFailed(int statusFd, int error)
{
    [[maybe_unused]] const ssize_t written = write(statusFd, &error, sizeof error);
    _exit(127);
}

[[noreturn]] void runChild(const Spawn::Request& request, pid_t parent, int statusFd,
                           const std::vector<QByteArray>& candidates, char* const* argv, char* const* envp)
{
    setpgid(0, 0);
    if (request.endsWithUs) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    }
    // Every descriptor to be placed is first copied above all the places, so that placing one can
    // never overwrite another that is still to be placed (nor the status pipe).
    const int count = static_cast<int>(request.descriptors.size());
    statusFd = fcntl(statusFd, F_DUPFD_CLOEXEC, count);
    if (statusFd < 0)
        _exit(127);
    int moved[Spawn::MostDescriptors];
    for (int target = 0; target < count; ++target) {
        const int source = request.descriptors.at(target);
        moved[target] =
            source == Spawn::NullDevice ? open("/dev/null", O_RDWR | O_CLOEXEC) : fcntl(source, F_DUPFD_CLOEXEC, count);
        if (moved[target] < 0)
            childFailed(statusFd, errno);
    }
    for (int target = 0; target < count; ++target) {
        if (dup2(moved[target], target) < 0)
            childFailed(statusFd, errno);
    }
    // Nothing else of ours reaches the program; the status pipe stays open until exec.
    if (close_range(static_cast<unsigned>(count), ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = count; fd < 4096; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
            sigaction(signalNumber, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // As a shell searches PATH: a folder without the program is passed over, and a program found
    // but not runnable is reported as such even when a later folder has none.
    int error = ENOENT;
    for (const QByteArray& candidate : candidates) {
        execve(candidate.constData(), argv, envp);
        if (errno == EACCES)
            error = EACCES;
        else if (errno != ENOENT && errno != ENOTDIR)
            childFailed(statusFd, errno);
    }
    childFailed(statusFd, error);
}

void closeBoth(int fds[2])
{
    close(fds[0]);
    close(fds[1]);
}

} // namespace

namespace Spawn {

pid_t start(const Request& request)
{
    if (request.program.isEmpty())
        fail(request.program, ENOENT);
    if (request.descriptors.size() > MostDescriptors)
        fail(request.program, EINVAL);
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const std::vector<QByteArray> candidates = candidatesFor(request.program);
    std::vector<QByteArray> argumentBytes{QFile::encodeName(request.program)};
    for (const QString& argument : request.arguments) {
        // It would be cut short at the NUL: not the command that was asked for.
        if (argument.contains(QChar(u'\0')))
            fail(request.program, EINVAL);
        argumentBytes.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environmentBytes;
    std::vector<char*> envp;
    if (request.environment) {
        environmentBytes = *request.environment;
        for (QByteArray& variable : environmentBytes)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
    }

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        fail(request.program, errno);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        closeBoth(status);
        fail(request.program, error);
    }
    if (child == 0)
        runChild(request, parent, status[1], candidates, argv.data(), request.environment ? envp.data() : environ);

    close(status[1]);
    // Done here too, so that the group exists before the caller might signal it.
    setpgid(child, child);
    // The status pipe closes at a successful exec, or carries errno when the child could not go on.
    int childError = 0;
    ssize_t got = -1;
    pollfd wait = {status[0], POLLIN, 0};
    int ready;
    do
        ready = poll(&wait, 1, startTimeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        do
            got = read(status[0], &childError, sizeof childError);
        while (got < 0 && errno == EINTR);
    }
    close(status[0]);
    if (got == 0)
        return child;
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    fail(request.program, got == static_cast<ssize_t>(sizeof childError) ? childError : ETIMEDOUT);
}

} // namespace Spawn
