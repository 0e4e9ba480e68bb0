#include "console/cmdoutput.h"

#include "console/childreaper.h"
#include "console/commandline.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/spawn.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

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
    return true;
}

// Starts the child with its standard streams in place, in a process group of its own so that a
// deadline can stop it together with whatever it started; returns its pid, or -1 if it could not be
// started.
pid_t startChild(const QStringList& arguments, int writeEnd, bool captureOutput, bool captureError)
{
    try {
        return Spawn::start({.program = arguments.first(),
                             .arguments = arguments.mid(1),
                             .descriptors = {Spawn::NullDevice, captureOutput ? writeEnd : Spawn::NullDevice,
                                             captureError ? writeEnd : Spawn::NullDevice}});
    } catch (const Failure&) {
        return -1;
    }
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
