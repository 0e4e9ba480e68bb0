#pragma once

#include <QString>

// How a run ended: the items whose step it went through, the pages of them it joined (and how many
// of those it took at their time limit before they had finished loading), whether it was stopped
// (and the person then said not to save), and whether the joined pages were saved.
struct JoinSummary
{
    int items = 0;
    int joined = 0;
    int unfinished = 0;
    int waited = 0; // pages whose server asked to wait, or whose connection dropped, before they came
    // Pages taken from the book's cache: unchanged since the last run (updating), or read before a
    // stop (resuming).
    int fromCache = 0;
    int challenged = 0; // pages left out as a site's check of the browser that did not pass
    bool updating = false;
    bool resuming = false;
    bool stopped = false;
    bool declined = false;
    bool saved = false;
    int failed() const { return items - joined; }
    // "3 of 8 pages", "1 of 1 page", "8 of 8 pages (2 taken before they had finished loading)".
    QString joinedOfItems() const;
    // What the run did besides loading every page, when it did: "Joined 40 pages (37 unchanged, 3
    // updated); 2 waited for the server". Empty otherwise.
    QString told() const;
};

// What a join run tells whoever started it as it goes, and asks of them: the window shows it in its
// pointer, its Stop button and its message boxes, the command line on its terminal. Failures of
// steps go to the run's step guard. Calls may block (a question waits for its answer) and run other
// handlers nested inside them; what they throw fails the step that made the call.
class JoinReport
{
public:
    JoinReport() = default;
    JoinReport(const JoinReport&) = delete;
    JoinReport& operator=(const JoinReport&) = delete;
    virtual ~JoinReport() = default;

    // The run is at work (from the choice of its file to its end), or no longer.
    virtual void busy(bool busy) = 0;
    // Whether stopping the run applies now: while its pages load.
    virtual void stoppable(bool stoppable) = 0;
    // What became of a page's content where that is not what was asked (no failure).
    virtual void noted(const QString& page, const QString& note) = 0;
    // A picture that the file keeps as an address, or leaves out, and why.
    virtual void pictureKept(const QString& page, const QString& picture, const QString& why) = 0;
    // Whether the pages joined before a stop are to be saved.
    virtual bool keepStopped(int joined) = 0;
    // The page is a site's check of the browser (sign: what tells so) that did not pass by itself:
    // whether the person passed it now (in a browser window whose cookies the run's pages then
    // load with), so that the page is loaded again. By default, no one can.
    virtual bool challenged(const QString& page, const QString& sign)
    {
        Q_UNUSED(page);
        Q_UNUSED(sign);
        return false;
    }
    // How the run ended, as its closing word.
    virtual void ended(const JoinSummary& summary) = 0;
};
