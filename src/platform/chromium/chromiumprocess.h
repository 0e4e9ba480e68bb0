#pragma once

#include "platform/chromium/browserprofile.h"

#include <QString>
#include <QStringList>

#include <chrono>

#include <sys/types.h>

class Failure;

// The Chromium child process: started with the DevTools pipe on its fds 3 and 4, in a process group
// of its own, with a fresh temporary profile or a kept one (see BrowserProfile). terminate() ends
// the group, reaps the browser and removes the profile (of a kept one, its temporary folder alone);
// the destructor does the same. Not thread-safe: the thread that starts it must outlive it (the
// child gets SIGKILL when that thread ends).
class ChromiumProcess
{
public:
    ChromiumProcess() = default;
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    // The program to run: the configured one, then $QUILTPAGE_CHROMIUM, then Debian's real binary
    // (not its wrapper script), then the usual names on PATH. Empty when none is found.
    static QString findExecutable(const QString& configured);

    // What every browser of this program is started with: nothing fetched or shown that no page asks
    // for (first-run pages, updates, sync), the DevTools pipe, and, with loopbackOnly (or
    // QUILTPAGE_LOOPBACK_ONLY=1), no host name resolved but localhost (for tests).
    static QStringList quietArguments(bool loopbackOnly);

    // Why a browser whose first call failed is not usable: it did not answer within the timeout, or
    // it ended (how, and its last complaint), or the failure's own words.
    static QString notStartedReason(const Failure& failure, std::chrono::milliseconds timeout, bool ended,
                                    const QString& endedHow, const QString& lastErrorLine);

    // Throws Failure (BrowserFailure) naming why the program could not be run. keptProfile: the
    // folder of a profile kept between runs; empty: a fresh temporary one.
    void start(const QString& executable, const QStringList& arguments, const QString& keptProfile = {});
    void terminate();

    bool isRunning() const { return m_pid > 0; }
    qint64 processId() const { return m_pid; }
    int readFd() const { return m_readFd; }   // the browser's fd 4, non-blocking
    int writeFd() const { return m_writeFd; } // the browser's fd 3, non-blocking
    // Readable once the browser has exited (a pidfd); -1 where the kernel has none. The pipe's EOF
    // may come later than that: a child of the browser can still hold its end for a moment.
    int exitFd() const { return m_exitFd; }
    // Whether the browser has exited (it is then reaped). Never blocks.
    bool hasEnded();
    // Waits up to the given time for the exit, for a browser that closed its pipe.
    bool waitForEnd(std::chrono::milliseconds atMost);
    QString profilePath() const { return m_profile.path(); }

    // How the process ended, if it has ended by itself ("killed by signal 9"); empty otherwise.
    QString endedHow();
    // The last line the browser wrote to its standard error, for a browser that would not start.
    QString lastErrorLine() const { return m_profile.lastErrorLine(); }

private:
    void closeFds();

    BrowserProfile m_profile;
    pid_t m_pid = 0;
    int m_readFd = -1;
    int m_writeFd = -1;
    int m_exitFd = -1;
    bool m_reaped = false;
    int m_status = 0;
};
