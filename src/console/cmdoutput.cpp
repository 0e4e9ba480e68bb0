#include "console/cmdoutput.h"

#include "console/childreaper.h"
#include "console/commandline.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

extern char** environ;

namespace CmdOutput {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype readBufferSize = 1024;

QString processFailureText()
{
    return QStringLiteral("Failed to create process, check the path of the command line.");
}

// Owns one descriptor and closes it exactly once.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd); // Linux frees the descriptor even when close() reports EINTR: never retry.
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// A descriptor numbered 0, 1 or 2 (the program was started with one of its standard streams closed)
// would be overwritten by the child's own redirections before it could be copied into place.
bool moveAboveStandardStreams(UniqueFd& fd)
{
    if (fd.get() > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    fd.reset(moved);
    return true;
}

struct Pipe
{
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Both ends close on exec: the child gets the write end only as the copies placed on its standard
// streams, and no other child started meanwhile (a nested handler may start one) inherits either end
// and keeps the pipe from ever reaching its end.
bool makePipe(Pipe& pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pipe.readEnd.reset(fds[0]);
    pipe.writeEnd.reset(fds[1]);
    return moveAboveStandardStreams(pipe.readEnd) && moveAboveStandardStreams(pipe.writeEnd);
}

class SpawnFileActions
{
public:
    SpawnFileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions()
    {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }

    bool ok() const { return m_ok; }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }
    void openNull(int target, int flags)
    {
        m_ok = m_ok && ::posix_spawn_file_actions_addopen(&m_actions, target, "/dev/null", flags, 0) == 0;
    }
    void copy(int source, int target)
    {
        m_ok = m_ok && ::posix_spawn_file_actions_adddup2(&m_actions, source, target) == 0;
    }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        m_ok = ::posix_spawnattr_init(&m_attributes) == 0;
        if (!m_ok)
            return;
        // Own process group, so that a deadline can stop the child together with whatever it
        // started. Signals the program ignores (SIGPIPE, for one) would stay ignored across exec,
        // and a blocked mask would stay blocked: the child starts with the defaults.
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        m_ok = ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_SETSIGMASK) == 0 &&
               ::posix_spawnattr_setpgroup(&m_attributes, 0) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attributes, &all) == 0 &&
               ::posix_spawnattr_setsigmask(&m_attributes, &none) == 0;
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }

    bool ok() const { return m_ok; }
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

// Starts the child with its standard streams in place; returns its pid, or -1 if it could not be
// started (glibc reports a failed exec here and reaps that child itself).
pid_t startChild(const QStringList& arguments, int writeEnd, bool captureOutput, bool captureError)
{
    QList<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString& argument : arguments) {
        if (argument.contains(QChar(u'\0')))
            return -1; // Would be cut short at the NUL: not the command that was asked for.
        encoded.append(argument.toUtf8());
    }
    QList<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& argument : encoded)
        argv.append(argument.data());
    argv.append(nullptr);

    SpawnFileActions actions;
    actions.openNull(STDIN_FILENO, O_RDONLY);
    if (captureOutput)
        actions.copy(writeEnd, STDOUT_FILENO);
    else
        actions.openNull(STDOUT_FILENO, O_WRONLY);
    if (captureError)
        actions.copy(writeEnd, STDERR_FILENO);
    else
        actions.openNull(STDERR_FILENO, O_WRONLY);
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return -1;

    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv.front(), actions.get(), attributes.get(), argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Reaps the child whichever way the call ends, an exception from a nested handler included.
class ChildGuard
{
public:
    explicit ChildGuard(pid_t pid) : m_pid(pid) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() { reapChild(m_pid); }

    // Safe from hitting a stranger: until the child is reaped its pid, and so its group id, stays ours.
    void killGroup() const
    {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL); // In case it left the group.
    }

private:
    pid_t m_pid;
};

// Waits until the read end has data or has reached its end, or the deadline passes (false).
bool waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0)
            return true; // POLLIN, POLLHUP or POLLERR: the read that follows tells which.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

QString CaptureConsoleOutput(const QString& commandLine, bool captureOutput, bool captureError, bool convertOem,
                             EventQueue& events, std::optional<std::chrono::milliseconds> limit)
{
    // Console and program text are both UTF-8 on this system: there is nothing to convert.
    Q_UNUSED(convertOem)

    if (!captureOutput && !captureError)
        throw Failure(Failure::InvalidArgument,
                      QStringLiteral("Invalid procedure call or argument: neither standard output nor standard "
                                     "error is to be captured"));
    const bool limited = limit.has_value();
    const Clock::time_point deadline = Clock::now() + limit.value_or(std::chrono::milliseconds::zero());

    Pipe pipe;
    if (!makePipe(pipe))
        return {};

    const QStringList arguments = splitCommandLine(commandLine);
    if (arguments.isEmpty())
        return processFailureText();
    const pid_t pid = startChild(arguments, pipe.writeEnd.get(), captureOutput, captureError);
    if (pid < 0)
        return processFailureText();
    ChildGuard child(pid);
    // From here only the child and its descendants hold the write end: the pipe ends when they have
    // all closed it or exited.
    pipe.writeEnd.reset();

    QString result;
    QStringDecoder decoder(QStringDecoder::Utf8);
    std::array<char, readBufferSize> buffer;
    for (;;) {
        events.yield();
        if (limited && !waitReadable(pipe.readEnd.get(), deadline)) {
            child.killGroup();
            break;
        }
        ssize_t count;
        do {
            count = ::read(pipe.readEnd.get(), buffer.data(), buffer.size());
        } while (count < 0 && errno == EINTR);
        if (count <= 0)
            break;
        result.append(decoder(QByteArrayView(buffer.data(), count)));
    }
    // Bytes of a character that the output broke off still wait in the decoder and would vanish
    // silently; a final newline pushes them out, and the loss shows as one replacement character.
    const QString rest = decoder(QByteArrayView("\n", 1));
    if (rest != QStringLiteral("\n"))
        result.append(QChar::ReplacementCharacter);
    return result;
}

} // namespace CmdOutput
