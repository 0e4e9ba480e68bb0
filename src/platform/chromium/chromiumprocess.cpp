#include "platform/chromium/chromiumprocess.h"

#include "platform/failure.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Profiles, and the temporary folders that cannot be inside them, are named
// quiltpage-<owner pid>-<owner start time>-<random>.
const QLatin1String profilePrefix("quiltpage-");
// The browser's temporary folder, inside its profile where the path is short enough. Chromium puts
// a socket in a folder of its own there ("org.chromium.Chromium.XXXXXX/SingletonSocket", 45 bytes
// more), and a socket's path holds at most 107 bytes: a longer one ends the browser at once. A
// profile in a temporary folder with a long path gets a temporary folder of its own in /tmp.
const QLatin1String temporaryFolder("/t");
constexpr qsizetype longestTemporaryPath = 107 - 45;
const QLatin1String shortTemporaryRoot("/tmp");
// Beside the browser's own files in its profile: its process id and start time. It leads its
// process group.
const QLatin1String browserPidFile("/browser.pid");
constexpr int pipeSize = 1024 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot: with the pid it tells a
// process apart from a later one that got the same number. 0 when there is no such process.
quint64 processStartTime(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold spaces and parentheses itself.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

// Moves a descriptor to 10 or above (close-on-exec), so that placing the child's ends on 3 and 4
// can never overwrite one of them.
int moveHigh(int fd)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

bool makePipe(int ends[2])
{
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0)
        return false;
    ends[0] = moveHigh(raw[0]);
    ends[1] = moveHigh(raw[1]);
    if (ends[0] < 0 || ends[1] < 0) {
        const int error = errno;
        if (ends[0] >= 0)
            close(ends[0]);
        if (ends[1] >= 0)
            close(ends[1]);
        errno = error;
        return false;
    }
    return true;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

QString lastLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size > 4096)
        file.seek(size - 4096);
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray trimmed = line->trimmed();
        if (!trimmed.isEmpty())
            return QString::fromUtf8(trimmed.left(300));
    }
    return {};
}

struct ProcInfo
{
    char state = 0;
    qint64 group = 0;
};

ProcInfo procInfo(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields.at(0).isEmpty())
        return {};
    return {fields.at(0).at(0), fields.at(2).toLongLong()};
}

bool commandLineNames(const QString& pid, const QByteArray& profile)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    for (const char end : {'/', '\0'}) {
        if (line.contains(QByteArray(profile + end)))
            return true;
    }
    return false;
}

// Kills what is left of the browser: the members of its process group and the crash handlers,
// which Chromium starts in sessions of their own but with a database in the profile. They are not
// our children, so their end is seen in /proc; zombies count as gone (init reaps them).
void killLeftovers(qint64 group, const QString& profile)
{
    const QByteArray marker = QFile::encodeName(profile);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        bool found = false;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& pid : pids) {
            bool numeric = false;
            const qint64 number = pid.toLongLong(&numeric);
            if (!numeric || number == getpid())
                continue;
            const ProcInfo info = procInfo(pid);
            if (info.state == 0 || info.state == 'Z' || info.state == 'X')
                continue;
            if ((group > 0 && info.group == group) || (!marker.isEmpty() && commandLineNames(pid, marker))) {
                found = true;
                kill(static_cast<pid_t>(number), SIGKILL);
            }
        }
        if (!found || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

ChromiumProcess::~ChromiumProcess()
{
    terminate();
}

QString ChromiumProcess::findExecutable(const QString& configured)
{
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

void ChromiumProcess::start(const QString& executable, const QStringList& arguments)
{
    terminate();
    const auto fail = [](const QString& why) {
        return Failure(Failure::BrowserFailure, QStringLiteral("The browser could not be started: %1").arg(why));
    };
    if (executable.isEmpty())
        throw fail(QStringLiteral("no Chromium program was found (set QUILTPAGE_CHROMIUM to its path)"));

    const QString ownName = profilePrefix + QStringLiteral("%1-%2-XXXXXX").arg(getpid()).arg(processStartTime(getpid()));
    QByteArray profileTemplate = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + ownName);
    if (!mkdtemp(profileTemplate.data()))
        throw fail(QStringLiteral("its profile folder could not be created in %1: %2")
                       .arg(QDir::tempPath(), errnoText(errno)));
    m_profile = QFile::decodeName(profileTemplate);
    QByteArray temporary = profileTemplate + QByteArray(temporaryFolder.data(), temporaryFolder.size());
    bool temporaryMade = false;
    if (temporary.size() <= longestTemporaryPath) {
        temporaryMade = mkdir(temporary.constData(), 0700) == 0;
    } else {
        temporary = QFile::encodeName(shortTemporaryRoot + QLatin1Char('/') + ownName);
        temporaryMade = mkdtemp(temporary.data()) != nullptr;
        if (temporaryMade)
            m_outerTemporary = QFile::decodeName(temporary);
    }
    if (!temporaryMade) {
        const int error = errno;
        removeProfile();
        throw fail(QStringLiteral("its temporary folder could not be created: %1").arg(errnoText(error)));
    }

    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    int status[2] = {-1, -1};
    int devNull = -1;
    int logFd = -1;
    const auto closeAll = [&] {
        for (int* fd :
             {&toChild[0], &toChild[1], &fromChild[0], &fromChild[1], &status[0], &status[1], &devNull, &logFd})
            closeIfOpen(*fd);
    };
    if (!makePipe(toChild) || !makePipe(fromChild) || !makePipe(status)) {
        const int error = errno;
        closeAll();
        removeProfile();
        throw fail(QStringLiteral("no pipe: %1").arg(errnoText(error)));
    }
    devNull = moveHigh(open("/dev/null", O_RDWR | O_CLOEXEC));
    // The browser's own complaints go to a file in the profile: the last line names the cause when
    // it ends at once.
    logFd = moveHigh(open(QFile::encodeName(m_profile + QStringLiteral("/stderr.log")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (devNull < 0 || logFd < 0) {
        const int error = errno;
        closeAll();
        removeProfile();
        throw fail(QStringLiteral("no output file: %1").arg(errnoText(error)));
    }

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    const QByteArray program = QFile::encodeName(executable);
    std::vector<QByteArray> argumentBytes;
    argumentBytes.push_back(program);
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    argumentBytes.push_back(QByteArray("--user-data-dir=") + profileTemplate);
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // HOME, the XDG folders and the temporary folder point into the profile, so that nothing the
    // browser writes (its NSS database, crash reports, caches, the singleton folder it leaves in
    // the temporary folder on every run) lands in the user's folders or outlives the profile.
    const QByteArray home = profileTemplate;
    std::vector<QByteArray> environmentBytes;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (variable.startsWith("HOME=") || variable.startsWith("XDG_CONFIG_HOME=") ||
            variable.startsWith("XDG_CACHE_HOME=") || variable.startsWith("XDG_DATA_HOME=") ||
            variable.startsWith("TMPDIR="))
            continue;
        environmentBytes.push_back(variable);
    }
    environmentBytes.push_back("HOME=" + home);
    environmentBytes.push_back("TMPDIR=" + temporary);
    environmentBytes.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    environmentBytes.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    environmentBytes.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    std::vector<char*> envp;
    for (QByteArray& variable : environmentBytes)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        closeAll();
        removeProfile();
        throw fail(QStringLiteral("fork failed: %1").arg(errnoText(error)));
    }
    if (child == 0) {
        setpgid(0, 0);
        // If we die, so does the browser (it would see EOF on fd 3 too, but this needs no cooperation).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(logFd, 2);
        dup2(toChild[0], 3);
        dup2(fromChild[1], 4);
        // Nothing else of ours reaches the browser; the status pipe stays open until exec.
        if (close_range(5, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 5; fd < 4096; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        // We ignore SIGPIPE; the browser must not inherit that, nor any blocked signal.
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
            if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
                sigaction(signalNumber, &standard, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program.constData(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(status[1], &error, sizeof error);
        _exit(127);
    }

    m_pid = child;
    m_reaped = false;
    // Done here too, so that the group exists before we might signal it.
    setpgid(child, child);
    // For the clean-up after a run that could not clean up itself.
    QFile pidFile(m_profile + browserPidFile);
    if (pidFile.open(QIODevice::WriteOnly))
        pidFile.write(QByteArray::number(child) + ' ' + QByteArray::number(processStartTime(child)));
    closeIfOpen(toChild[0]);
    closeIfOpen(fromChild[1]);
    closeIfOpen(status[1]);
    closeIfOpen(devNull);
    closeIfOpen(logFd);
    m_writeFd = toChild[1];
    m_readFd = fromChild[0];
    toChild[1] = -1;
    fromChild[0] = -1;

    // The status pipe closes at a successful exec, or carries errno when exec failed.
    int execError = 0;
    ssize_t got = -1;
    pollfd wait = {status[0], POLLIN, 0};
    if (poll(&wait, 1, 10000) > 0) {
        do
            got = read(status[0], &execError, sizeof execError);
        while (got < 0 && errno == EINTR);
    }
    closeIfOpen(status[0]);
    if (got != 0) {
        const QString why = got == static_cast<ssize_t>(sizeof execError)
                                ? QStringLiteral("%1: %2").arg(executable, errnoText(execError))
                                : QStringLiteral("%1 did not start").arg(executable);
        terminate();
        throw fail(why);
    }

    m_exitFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (m_exitFd >= 0)
        fcntl(m_exitFd, F_SETFD, FD_CLOEXEC);
    for (const int fd : {m_readFd, m_writeFd}) {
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
        const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
        // ECHILD: someone else reaped it (SIGCHLD ignored, say); it has ended all the same.
        if (reaped == 0 || (reaped < 0 && errno != ECHILD))
            return false;
        m_reaped = true;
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
        if (m_pid <= 0 || left.count() <= 0)
            return false;
        if (m_exitFd >= 0) {
            pollfd exit = {m_exitFd, POLLIN, 0};
            poll(&exit, 1, static_cast<int>(left.count()) + 1);
        } else {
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
    if (WIFEXITED(m_status))
        how = QStringLiteral("exit status %1").arg(WEXITSTATUS(m_status));
    else if (WIFSIGNALED(m_status))
        how = QStringLiteral("killed by signal %1").arg(WTERMSIG(m_status));
    return how;
}

QString ChromiumProcess::lastErrorLine() const
{
    return m_profile.isEmpty() ? QString() : lastLineOf(m_profile + QStringLiteral("/stderr.log"));
}

void ChromiumProcess::terminate()
{
    closeFds();
    if (m_pid > 0) {
        kill(-m_pid, SIGKILL);
        if (!m_reaped) {
            kill(m_pid, SIGKILL);
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
        }
        killLeftovers(m_pid, m_profile);
        m_pid = 0;
    }
    removeProfile();
}

void ChromiumProcess::closeFds()
{
    closeIfOpen(m_readFd);
    closeIfOpen(m_writeFd);
    closeIfOpen(m_exitFd);
}

void ChromiumProcess::removeProfile()
{
    for (QString* folder : {&m_profile, &m_outerTemporary}) {
        if (!folder->isEmpty())
            QDir(*folder).removeRecursively();
        folder->clear();
    }
}

void ChromiumProcess::removeStaleProfiles()
{
    QStringList roots{QDir::tempPath()};
    if (QFileInfo(shortTemporaryRoot).canonicalFilePath() != QFileInfo(roots.first()).canonicalFilePath())
        roots.append(shortTemporaryRoot);
    for (const QString& root : std::as_const(roots)) {
        const QFileInfoList entries = QDir(root).entryInfoList({profilePrefix + QLatin1Char('*')},
                                                               QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            if (entry.ownerId() != geteuid())
                continue;
            // quiltpage-<pid>-<start time>-<random>
            const QStringList parts = entry.fileName().mid(profilePrefix.size()).split(QLatin1Char('-'));
            if (parts.size() != 3)
                continue;
            bool pidOk = false;
            bool startOk = false;
            const qint64 pid = parts.at(0).toLongLong(&pidOk);
            const quint64 start = parts.at(1).toULongLong(&startOk);
            if (!pidOk || !startOk || pid <= 0)
                continue;
            if (processStartTime(pid) == start)
                continue; // its owner still runs
            // What is left of its browser may still be writing into it: that goes first. Its process
            // group is the browser's only while no other process has taken the browser's number.
            const QString folder = entry.absoluteFilePath();
            QFile pidFile(folder + browserPidFile);
            const QList<QByteArray> browser =
                pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().split(' ') : QList<QByteArray>();
            qint64 group = browser.size() == 2 ? browser.at(0).toLongLong() : 0;
            if (group > 0) {
                const quint64 startedNow = processStartTime(group);
                if (startedNow != 0 && startedNow != browser.at(1).toULongLong())
                    group = 0;
            }
            killLeftovers(group, folder);
            for (int attempt = 0; attempt < 3 && QFileInfo::exists(folder); ++attempt)
                QDir(folder).removeRecursively();
        }
    }
}
