#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The browser's temporary profile: a folder of its own in the temporary folder, named after the
// process of this program (quiltpage-<pid>-<start time>-<random>). It is also the browser's HOME,
// and holds its temporary folder, or, when its path is too long for the socket the browser puts
// there, has one of its own in /tmp. It records the browser's process, so that a later run can end
// what is left of a browser whose owner died, and remove both. Not thread-safe.
class BrowserProfile
{
public:
    BrowserProfile() = default;
    ~BrowserProfile() { remove(); }
    BrowserProfile(const BrowserProfile&) = delete;
    BrowserProfile& operator=(const BrowserProfile&) = delete;

    // Makes the folders. Throws Failure naming why they could not be made; none is left then.
    void create();
    // Removes the folders, if any. Callable more than once.
    void remove();

    const QString& path() const { return m_path; } // empty until created
    QString temporaryFolder() const;
    QString errorLogPath() const;
    // The browser's own complaints: its last line, for a browser that would not start.
    QString lastErrorLine() const;
    // Notes the browser's process (it leads its process group) for the clean-up of a later run.
    void recordBrowser(pid_t pid) const;

    // Kills what is left of a browser: the members of its process group (none when group is 0) and
    // the processes started with this profile (Chromium starts its crash handlers in sessions of
    // their own), waiting a moment for them to go.
    static void killLeftovers(qint64 group, const QString& profile);
    // Removes the profiles (and temporary folders) whose owner process is gone (a crash, a kill -9),
    // once what is left of their browsers has ended.
    static void removeStale();

private:
    QString m_path;
    QString m_outerTemporary; // the browser's temporary folder, when it cannot be in the profile
};
