/*
 * Creates, records and removes the folders of a browser's temporary profile on Linux, and finds
 * the processes it left behind through /proc. Each folder name carries this process's pid and
 * start time (quiltpage-<pid>-<start>-XXXXXX), so removeStale() can tell a folder whose owner
 * still runs from one whose owner is gone. create() or useKept() sets m_path and, when needed,
 * m_outerTemporary. recordBrowser() writes "pid start" into the records folder. A later run's
 * removeStale() reads that record, kills the leftover processes with killLeftovers() and deletes
 * the folder.
 */
#include "platform/chromium/browserprofile.h"

#include "platform/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every profile and outer temporary folder starts with this prefix; removeStale() looks only for
// names that match it.
const QLatin1String profilePrefix("quiltpage-");
// Chromium puts a socket in a folder of its own in its temporary folder
// ("org.chromium.Chromium.XXXXXX/SingletonSocket", 45 bytes more), and a socket's path holds at most
// 107 bytes: a longer one ends the browser at once.
const QLatin1String temporaryFolderName("/t");
// With 45 bytes of Chromium's own suffix, 62 bytes are left for the temporary folder's path
// itself.
constexpr qsizetype longestTemporaryPath = 107 - 45;
// The short root used when the profile's path would make the socket path too long.
const QLatin1String shortTemporaryRoot("/tmp");
// Beside the browser's own files: its process id and start time.
const QLatin1String browserPidFile("/browser.pid");
// Kept in the records folder, as is the pid file.
const QLatin1String errorLogFile("/stderr.log");

// Text of an errno value in the local encoding, for failure messages.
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
    // close + 2 skips the ")" and the space after it, so fields[0] is the state field.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

// The state letter (field 3) and the process group (field 5) of a process; state 0 means the stat
// file could not be read.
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
    // fields[2] is field 5, the process group id.
    return {fields.at(0).at(0), fields.at(2).toLongLong()};
}

// True when the command line holds the profile path followed by '/' or NUL, so a profile whose
// name is a prefix of another's does not match it.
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

// Reads at most the last 4096 bytes and returns the last non-blank line, trimmed and cut to 300
// bytes; empty when the file is missing or blank.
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

// quiltpage-<pid>-<start time>-XXXXXX, for mkdtemp.
QString ownProfileName()
{
    return profilePrefix + QStringLiteral("%1-%2-XXXXXX").arg(getpid()).arg(processStartTime(getpid()));
}

Failure startFailure(const QString& why)
{
    return Failure(Failure::BrowserFailure, QStringLiteral("The browser could not be started: %1").arg(why));
}

} // namespace

// On failure errno is left as mkdtemp set it, for the caller's message; m_outerTemporary is set
// only on success.
bool BrowserProfile::makeOuterTemporary()
{
    QByteArray temporary = QFile::encodeName(shortTemporaryRoot + QLatin1Char('/') + ownProfileName());
    if (!mkdtemp(temporary.data()))
        return false;
    m_outerTemporary = QFile::decodeName(temporary);
    return true;
}

void BrowserProfile::useKept(const QString& folder)
{
    // Clearing any earlier folders first means a failure below leaves no path set.
    remove();
    const QByteArray path = QFile::encodeName(folder);
    // chmod runs only when mkpath succeeded, which makes an existing folder private as well.
    if (!QDir().mkpath(folder) || chmod(path.constData(), 0700) != 0)
        throw startFailure(QStringLiteral("its profile folder %1 could not be made: %2").arg(folder, errnoText(errno)));
    if (!makeOuterTemporary())
        throw startFailure(QStringLiteral("its temporary folder could not be created: %1").arg(errnoText(errno)));
    // Set only after both folders exist, so a throw leaves m_path empty.
    m_path = folder;
    m_kept = true;
}

void BrowserProfile::create()
{
    remove();
    QByteArray profile = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + ownProfileName());
    if (!mkdtemp(profile.data()))
        throw startFailure(QStringLiteral("its profile folder could not be created in %1: %2")
                               .arg(QDir::tempPath(), errnoText(errno)));
    m_path = QFile::decodeName(profile);
    // The temporary folder goes inside the profile as "<profile>/t" when that path fits in
    // longestTemporaryPath; otherwise it is made in /tmp.
    QByteArray temporary = profile + QByteArray(temporaryFolderName.data(), temporaryFolderName.size());
    bool made = false;
    if (temporary.size() <= longestTemporaryPath)
        made = mkdir(temporary.constData(), 0700) == 0;
    else
        made = makeOuterTemporary();
    if (!made) {
        // errno is saved before remove(), whose file work may overwrite it.
        const int error = errno;
        remove();
        throw startFailure(QStringLiteral("its temporary folder could not be created: %1").arg(errnoText(error)));
    }
}

void BrowserProfile::remove()
{
    for (QString* folder : {&m_path, &m_outerTemporary}) {
        // A kept profile's own folder is never deleted, only forgotten; its outer temporary folder
        // is deleted.
        if (!folder->isEmpty() && !(m_kept && folder == &m_path))
            QDir(*folder).removeRecursively();
        folder->clear();
    }
    m_kept = false;
}

QString BrowserProfile::temporaryFolder() const
{
    // Without an outer temporary folder this is the profile path plus "/t", even before create()
    // has run.
    return m_outerTemporary.isEmpty() ? m_path + temporaryFolderName : m_outerTemporary;
}

QString BrowserProfile::errorLogPath() const
{
    return recordsFolder() + errorLogFile;
}

QString BrowserProfile::lastErrorLine() const
{
    // Empty until a profile exists, rather than reading "/stderr.log" at the root.
    return m_path.isEmpty() ? QString() : lastLineOf(errorLogPath());
}

void BrowserProfile::recordBrowser(pid_t pid) const
{
    QFile pidFile(recordsFolder() + browserPidFile);
    // A pid file that cannot be opened is skipped without a failure; a later clean-up then relies
    // on the command-line marker alone.
    if (pidFile.open(QIODevice::WriteOnly))
        pidFile.write(QByteArray::number(pid) + ' ' + QByteArray::number(processStartTime(pid)));
}

// They are not our children, so their end is seen in /proc; zombies count as gone (init reaps them).
void BrowserProfile::killLeftovers(qint64 group, const QString& profile)
{
    const QByteArray marker = QFile::encodeName(profile);
    // Kills are retried for at most 3 seconds, after which the leftovers are abandoned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        bool found = false;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& pid : pids) {
            bool numeric = false;
            const qint64 number = pid.toLongLong(&numeric);
            // This process is never killed, even when its own command line names the profile.
            if (!numeric || number == getpid())
                continue;
            const ProcInfo info = procInfo(pid);
            // Processes that vanished between listing and reading, and zombies, are not counted as
            // found.
            if (info.state == 0 || info.state == 'Z' || info.state == 'X')
                continue;
            if ((group > 0 && info.group == group) || (!marker.isEmpty() && commandLineNames(pid, marker))) {
                found = true;
                // SIGKILL is sent again on each pass to any that remain.
                kill(static_cast<pid_t>(number), SIGKILL);
            }
        }
        // The loop ends once a whole pass finds no match, or when the deadline has passed.
        if (!found || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BrowserProfile::removeStale()
{
    QStringList roots{QDir::tempPath()};
    // Canonical paths keep /tmp from being scanned twice when it is the temporary folder itself.
    if (QFileInfo(shortTemporaryRoot).canonicalFilePath() != QFileInfo(roots.first()).canonicalFilePath())
        roots.append(shortTemporaryRoot);
    for (const QString& root : std::as_const(roots)) {
        const QFileInfoList entries =
            QDir(root).entryInfoList({profilePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            // Only folders owned by this user are considered.
            if (entry.ownerId() != geteuid())
                continue;
            // quiltpage-<pid>-<start time>-<random>
            const QStringList parts = entry.fileName().mid(profilePrefix.size()).split(QLatin1Char('-'));
            // Names that do not split into exactly pid, start time and one more part are left
            // alone.
            if (parts.size() != 3)
                continue;
            bool pidOk = false;
            bool startOk = false;
            const qint64 pid = parts.at(0).toLongLong(&pidOk);
            const quint64 start = parts.at(1).toULongLong(&startOk);
            if (!pidOk || !startOk || pid <= 0)
                continue;
            // A live process with the same pid and start time owns the folder; a pid reused by
            // another process has a different start time, so its folder is taken as stale.
            if (processStartTime(pid) == start)
                continue; // its owner still runs
            // What is left of its browser may still be writing into it: that goes first. Its process
            // group is the browser's only while no other process has taken the browser's number.
            const QString folder = entry.absoluteFilePath();
            QFile pidFile(folder + browserPidFile);
            const QList<QByteArray> browser =
                pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().split(' ') : QList<QByteArray>();
            // The browser led its process group, so its pid serves as the group id.
            qint64 group = browser.size() == 2 ? browser.at(0).toLongLong() : 0;
            if (group > 0) {
                const quint64 startedNow = processStartTime(group);
                // If the pid now belongs to a process with a different start time, the group is
                // dropped so that no unrelated group is killed. When no process holds the pid at
                // all, the group is kept, since its other members may still run.
                if (startedNow != 0 && startedNow != browser.at(1).toULongLong())
                    group = 0;
            }
            killLeftovers(group, folder);
            // Up to three removal attempts, for files that are still being written while the first
            // one runs.
            for (int attempt = 0; attempt < 3 && QFileInfo::exists(folder); ++attempt)
                QDir(folder).removeRecursively();
        }
    }
}
