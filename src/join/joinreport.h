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
    bool stopped = false;
    bool declined = false;
    bool saved = false;
    int failed() const { return items - joined; }
    // "3 of 8 pages", "1 of 1 page", "8 of 8 pages (2 taken before they had finished loading)".
    QString joinedOfItems() const;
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
    // How the run ended, as its closing word.
    virtual void ended(const JoinSummary& summary) = 0;
};
