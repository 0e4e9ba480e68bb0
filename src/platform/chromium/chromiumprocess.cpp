/*
 * Runs and ends the Chromium child process. findExecutable picks the program and quietArguments
 * the flags. start prepares a profile, two close-on-exec pipes and an error log, spawns the
 * browser with the pipes' child ends as its fds 3 and 4 and the log as its standard error, then
 * keeps the parent ends non-blocking along with a pidfd for the exit. hasEnded reaps without
 * blocking, waitForEnd sleeps on the pidfd, and endedHow reads the saved status. terminate kills
 * the group, reaps the browser and removes the profile; start calls it first, so one object runs
 * one browser at a time.
 */
#include "platform/chromium/chromiumprocess.h"

#include "platform/failure.h"
#include "platform/spawn.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which browserEnvironment copies entry by entry.
extern char** environ;

namespace {

// One MiB, asked of the kernel for each parent pipe end through F_SETPIPE_SZ in start().
constexpr int pipeSize = 1024 * 1024;

Failure startFailure(const QString& why)
{
    return Failure(Failure::BrowserFailure, QStringLiteral("The browser could not be started: %1").arg(why));
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns the descriptors made for one start until they are handed over or closed.
struct StartFds
{
    // toChild[0] becomes the browser's fd 3 and toChild[1] is kept as m_writeFd; fromChild[1]
    // becomes its fd 4 and fromChild[0] is kept as m_readFd.
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    int log = -1;
    // Closes every descriptor not taken, on each throw and also after a successful spawn, so the
    // parent drops its copies of the browser's ends and reads EOF once the browser's side closes.
    ~StartFds()
    {
        for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], log}) {
            if (fd >= 0)
                close(fd);
        }
    }
    // Leaves -1 behind so the destructor no longer closes the descriptor handed out.
    static int take(int& fd)
    {
        const int taken = fd;
        fd = -1;
        return taken;
    }
};

// HOME, the XDG folders and the temporary folder point into the profile, so that nothing the browser
// writes (its NSS database, crash reports, caches, the singleton folder it leaves in the temporary
// folder on every run) lands in the user's folders or outlives the profile.
QList<QByteArray> browserEnvironment(const BrowserProfile& profile)
{
    const QByteArray home = QFile::encodeName(profile.path());
    QList<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        // Dropped so that the values appended below are the only ones of these names the browser
        // sees.
        if (variable.startsWith("HOME=") || variable.startsWith("XDG_CONFIG_HOME=") ||
            variable.startsWith("XDG_CACHE_HOME=") || variable.startsWith("XDG_DATA_HOME=") ||
            variable.startsWith("TMPDIR="))
            continue;
        environment.append(variable);
    }
    environment.append("HOME=" + home);
    environment.append("TMPDIR=" + QFile::encodeName(profile.temporaryFolder()));
    environment.append("XDG_CONFIG_HOME=" + home + "/.config");
    environment.append("XDG_CACHE_HOME=" + home + "/.cache");
    environment.append("XDG_DATA_HOME=" + home + "/.local/share");
    return environment;
}

} // namespace

ChromiumProcess::~ChromiumProcess()
{
    terminate();
}

QString ChromiumProcess::findExecutable(const QString& configured)
{
    // A path with a slash is used as given; a bare name found nowhere on PATH is returned
    // unchanged, so the spawn that follows fails naming it.
    const auto resolve = [](const QString& program) {
        if (program.contains(QLatin1Char('/')))
            return program;
        const QString found = QStandardPaths::findExecutable(program);
        return found.isEmpty() ? program : found;
    };
    if (!configured.isEmpty())
        return resolve(configured);
    const QString fromEnvironment = qEnvironmentVariable("QUILTPAGE_CHROMIUM");
    if (!fromEnvironment.isEmpty())
        return resolve(fromEnvironment);
    // Debian's /usr/bin/chromium is a shell script; its real program lives here.
    const QString debian = QStringLiteral("/usr/lib/chromium/chromium");
    if (QFileInfo(debian).isExecutable())
        return debian;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome-stable", "google-chrome", "chrome"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QStringList ChromiumProcess::quietArguments(bool loopbackOnly)
{
    QStringList arguments = {
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--remote-debugging-pipe"),
    };
    // The sandbox needs an unprivileged user; as root Chromium refuses to start with it.
    if (geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    // Every host name resolves to "not found" except localhost and 127.0.0.1.
    if (loopbackOnly || qEnvironmentVariable("QUILTPAGE_LOOPBACK_ONLY") == QLatin1String("1"))
        arguments << QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1");
    return arguments;
}

QString ChromiumProcess::notStartedReason(const Failure& failure, std::chrono::milliseconds timeout, bool ended,
                                          const QString& endedHow, const QString& lastErrorLine)
{
    // The timeout is shown in seconds: 2500 ms gives "2.5 seconds".
    if (failure.number() == Failure::BrowserTimeout)
        return QStringLiteral("it did not answer within %1 seconds")
            .arg(QString::number(static_cast<double>(timeout.count()) / 1000.0));
    // Of an ended browser, each extra detail is added only when known: the exit, then its last
    // complaint.
    if (ended && endedHow.isEmpty())
        return QStringLiteral("it ended at once");
    if (ended && lastErrorLine.isEmpty())
        return QStringLiteral("it ended at once (%1)").arg(endedHow);
    if (ended)
        return QStringLiteral("it ended at once (%1): %2").arg(endedHow, lastErrorLine);
    return failure.description();
}

void ChromiumProcess::start(const QString& executable, const QStringList& arguments, const QString& keptProfile)
{
    terminate();
    if (executable.isEmpty())
        throw startFailure(QStringLiteral("no Chromium program was found (set QUILTPAGE_CHROMIUM to its path)"));
    // The profile is made before any descriptor, so each failure below removes it before throwing.
    if (keptProfile.isEmpty())
        m_profile.create();
    else
        m_profile.useKept(keptProfile);
    StartFds fds;
    // Close-on-exec, so that no other program started from this process inherits the pipes.
    if (pipe2(fds.toChild, O_CLOEXEC) != 0 || pipe2(fds.fromChild, O_CLOEXEC) != 0) {
        const int error = errno;
        m_profile.remove();
        throw startFailure(QStringLiteral("no pipe: %1").arg(errnoText(error)));
    }
    // The browser's own complaints go to a file in the profile: the last line names the cause when
    // it ends at once.
    fds.log =
        open(QFile::encodeName(m_profile.errorLogPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fds.log < 0) {
        const int error = errno;
        m_profile.remove();
        throw startFailure(QStringLiteral("no output file: %1").arg(errnoText(error)));
    }
    try {
        m_pid = Spawn::start(
            {.program = executable,
             .arguments = arguments + QStringList{QStringLiteral("--user-data-dir=") + m_profile.path()},
             .environment = browserEnvironment(m_profile),
             .descriptors = {Spawn::NullDevice, Spawn::NullDevice, fds.log, fds.toChild[0], fds.fromChild[1]},
             .endsWithUs = true});
    } catch (const Failure& failure) {
        m_profile.remove();
        throw startFailure(failure.description());
    }
    // A new child, not yet reaped.
    m_reaped = false;
    // For the clean-up after a run that could not clean up itself.
    m_profile.recordBrowser(m_pid);
    m_writeFd = StartFds::take(fds.toChild[1]);
    m_readFd = StartFds::take(fds.fromChild[0]);
    // A kernel without pidfd_open leaves -1 here, and waitForEnd then falls back to short sleeps.
    m_exitFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (m_exitFd >= 0)
        fcntl(m_exitFd, F_SETFD, FD_CLOEXEC);
    for (const int fd : {m_readFd, m_writeFd}) {
        // Only the parent's ends are made non-blocking; the browser's ends were never changed.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Larger pipes mean fewer wake-ups for a big reply; the default 64 KB works too.
        fcntl(fd, F_SETPIPE_SZ, pipeSize);
    }
}

bool ChromiumProcess::hasEnded()
{
    if (m_pid <= 0)
        return false;
    if (!m_reaped) {
        int status = 0;
        // WNOHANG: returns 0 at once while the browser still runs.
        const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
        // ECHILD: someone else reaped it (SIGCHLD ignored, say); it has ended all the same.
        if (reaped == 0 || (reaped < 0 && errno != ECHILD))
            return false;
        m_reaped = true;
        // Reaped elsewhere, the status is unknown and is taken as 0, which endedHow reports as
        // "exit status 0".
        m_status = reaped == m_pid ? status : 0;
    }
    return true;
}

bool ChromiumProcess::waitForEnd(std::chrono::milliseconds atMost)
{
    const auto deadline = std::chrono::steady_clock::now() + atMost;
    while (!hasEnded()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // No browser started, or the deadline passed: not ended.
        if (m_pid <= 0 || left.count() <= 0)
            return false;
        if (m_exitFd >= 0) {
            pollfd exit = {m_exitFd, POLLIN, 0};
            // One more millisecond, so that a deadline truncated to whole milliseconds does not
            // wake poll just before it; the loop checks hasEnded again either way.
            poll(&exit, 1, static_cast<int>(left.count()) + 1);
        } else {
            // Without a pidfd, the exit is checked every 10 ms at most.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    return true;
}

QString ChromiumProcess::endedHow()
{
    if (!hasEnded())
        return {};
    QString how;
    // A status neither exited nor signalled leaves the text empty.
    if (WIFEXITED(m_status))
        how = QStringLiteral("exit status %1").arg(WEXITSTATUS(m_status));
    else if (WIFSIGNALED(m_status))
        how = QStringLiteral("killed by signal %1").arg(WTERMSIG(m_status));
    return how;
}

void ChromiumProcess::terminate()
{
    closeFds();
    if (m_pid > 0) {
        // A negative pid signals the whole process group, so the browser's helpers die even when
        // the browser itself was already reaped.
        kill(-m_pid, SIGKILL);
        if (!m_reaped) {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait ends; it is repeated only when a signal
            // interrupts it.
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
        }
        BrowserProfile::killLeftovers(m_pid, m_profile.path());
        // Zero marks no browser, which isRunning, hasEnded and the next terminate rely on.
        m_pid = 0;
    }
    // Removed even when no browser ran, so terminate can be called any number of times.
    m_profile.remove();
}

void ChromiumProcess::closeFds()
{
    // Each is reset to -1 after closing, so the destructor's terminate after an explicit one
    // closes nothing twice.
    for (int* fd : {&m_readFd, &m_writeFd, &m_exitFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
