#pragma once

#include "join/joinreport.h"
#include "platform/progressdisplay.h"

#include <cstdio>

// What a join tells on a terminal or to a script. Everything it has to say goes to standard error.

class ConsoleProgress;

// Text for the terminal: every control character (but none of the line breaks a message is made of)
// shown as an escape like \x1b, so that an address, a list file or a page cannot send escape
// sequences to the terminal.
QString printable(QStringView text);

// Messages, each printed on lines of its own after the progress line (its parts apart by CR LF, as
// in a message box, each on a line).
class ConsoleLines
{
public:
    ConsoleLines(std::FILE* out, ConsoleProgress& progress) : m_out(out), m_progress(progress) {}
    void print(const QString& text);

private:
    std::FILE* m_out;
    ConsoleProgress& m_progress;
};

// A join run as the command line tells it: a line for each note of a page and each picture the file
// cannot hold, and a closing line, "Done." or how many pages were not joined ("quiltpage-join:
// joined 3 of 8 pages; 5 failed"). Nobody is there to answer a question: a stopped run saves nothing.
class ConsoleJoinReport final : public JoinReport
{
public:
    // keptPicture: what is said of a picture the file cannot hold, %1 the picture, %2 why.
    ConsoleJoinReport(ConsoleLines& lines, QString keptPicture) : m_lines(lines), m_keptPicture(std::move(keptPicture))
    {
    }

    void busy(bool) override {}
    void stoppable(bool) override {}
    void noted(const QString& page, const QString& note) override;
    void pictureKept(const QString& page, const QString& picture, const QString& why) override
    {
        noted(page, m_keptPicture.arg(picture, why));
    }
    bool keepStopped(int) override { return false; }
    void ended(const JoinSummary& summary) override;

    // Steps that failed before the run, as the run counts its own (contents pages that could not
    // be read).
    int failedBefore = 0;
    // How the run ended, once it has.
    JoinSummary summary;

private:
    ConsoleLines& m_lines;
    QString m_keptPicture;
};

// Progress as a line per step ("[ 50%] Page 1 of 2: ADDRESS", "[100%] Writing…"), or as a bar
// redrawn in place on a terminal.
class ConsoleProgress final : public ProgressDisplay
{
public:
    ConsoleProgress(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

    double value() const override { return m_value; }
    void setValue(double value) override { m_value = value; }
    void setText(const QString& text) override;
    // Ends the bar's line before other output.
    void finishLine();
    bool isTerminal() const { return m_terminal; }

private:
    std::FILE* m_out;
    bool m_terminal;
    double m_value = 0;
    bool m_lineOpen = false;
};
