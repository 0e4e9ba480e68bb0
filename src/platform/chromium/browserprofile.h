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
    // Uses a profile that is kept between runs, made when missing, readable by the user alone; its
    // temporary folder and the records of one run are in a folder of their own in /tmp, which goes
    // with remove(). Throws Failure as create() does.
    void useKept(const QString& folder);
    // Removes the folders, if any (of a kept profile, the temporary one alone). Callable more than once.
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
    // Where the records of the run (the browser's process and complaints) are.
    QString recordsFolder() const { return m_kept ? m_outerTemporary : m_path; }
    // Makes the temporary folder in /tmp, named as a profile of this process.
    bool makeOuterTemporary();

    QString m_path;
    bool m_kept = false;
    QString m_outerTemporary; // the browser's temporary folder, when it cannot be in the profile
};
