/*
 * Writes a join's progress and messages to a C stream for the command line. Every text passes
 * through printable before it reaches the stream, so control characters appear as escapes.
 * ConsoleLines closes the progress bar's open line before each message. ConsoleJoinReport turns a
 * run's notes and its end into such messages. ConsoleProgress either prints one line per step or
 * redraws a bar in place, and keeps a flag that finishLine reads to know whether a line is still
 * open.
 */
#include "cli/consoleservices.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Prints a message on lines of its own: its parts are separated by CR LF, as in a message box.
void printLine(std::FILE* out, const QString& text)
{
    // Splitting on CR LF first keeps the message's own line breaks out of printable, which would
    // otherwise show them as \x0d and \x0a.
    QStringList lines;
    for (const QStringView part : QStringView(text).split(u"\r\n"))
        lines.append(printable(part));
    std::fprintf(out, "%s\n", lines.join(QLatin1Char('\n')).toLocal8Bit().constData());
    std::fflush(out);
}

} // namespace

QString printable(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // C0 controls and the range 0x7F–0x9F (DEL and C1) are escaped as two hex digits, e.g. ESC
        // (0x1B) becomes "\x1b" and a tab becomes "\x09".
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            result += QStringLiteral("\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char(u'0'));
        else
            result += c;
    }
    return result;
}

void ConsoleLines::print(const QString& text)
{
    m_progress.finishLine();
    printLine(m_out, text);
}

void ConsoleJoinReport::noted(const QString& page, const QString& note)
{
    m_lines.print(QStringLiteral("quiltpage-join: %1: %2").arg(page, note));
}

void ConsoleJoinReport::ended(const JoinSummary& run)
{
    summary = run;
    // Contents pages that failed before the run are added to the item count, so "joined N of M"
    // counts them among the pages.
    summary.items += failedBefore;
    if (!summary.told().isEmpty())
        m_lines.print(QStringLiteral("quiltpage-join: %1").arg(summary.told()));
    QString line;
    // The cases are checked in this order: a join that wrote nothing comes first, then any
    // failures, then unfinished pages. Only a run with none of these says "Done.".
    if (summary.joined > 0 && !summary.saved)
        line =
            QStringLiteral("quiltpage-join: joined %1, but the file could not be written").arg(summary.joinedOfItems());
    else if (summary.failed() > 0)
        line = QStringLiteral("quiltpage-join: joined %1; %2 failed%3")
                   .arg(summary.joinedOfItems())
                   .arg(summary.failed())
                   .arg(summary.saved ? QString() : QStringLiteral(": nothing was saved"));
    else if (summary.unfinished > 0)
        line = QStringLiteral("quiltpage-join: joined %1").arg(summary.joinedOfItems());
    else
        line = QStringLiteral("Done.");
    m_lines.print(line);
}

void ConsoleProgress::setText(const QString& text)
{
    if (text.isEmpty())
        return;
    // A NaN or infinite value shows as 0%, and any other value is rounded, e.g. 49.6 becomes 50.
    const int percent = std::isfinite(m_value) ? static_cast<int>(std::lround(m_value)) : 0;
    if (!m_terminal) {
        // Without a terminal, each step gets a line of its own with the percent right-aligned in
        // three places, e.g. "[  7%] ..." and "[100%] ...".
        printLine(m_out, QStringLiteral("[%1%] %2").arg(percent, 3).arg(printable(text)));
        return;
    }
    constexpr int Width = 30;
    // The percent is clamped to 0–100 so that the bar never has a negative or overlong fill; e.g.
    // 50% fills 15 of the 30 cells.
    const int filled = std::clamp(percent, 0, 100) * Width / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(Width - filled, QLatin1Char(' '));
    // Carriage return plus ESC [K (erase to end of line) redraws the bar over the previous one;
    // the text is cut to 72 characters to keep it on one line.
    std::fprintf(m_out, "\r\033[K[%s] %3d%% %s", bar.toLocal8Bit().constData(), percent,
                 printable(text).left(72).toLocal8Bit().constData());
    std::fflush(m_out);
    // The line is left without a newline, so the flag tells finishLine to end it before any other
    // output.
    m_lineOpen = true;
}

void ConsoleProgress::finishLine()
{
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        m_lineOpen = false;
    }
}
