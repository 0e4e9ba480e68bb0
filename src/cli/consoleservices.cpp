#include "cli/consoleservices.h"

#include <algorithm>
#include <cmath>

namespace {

void printLine(std::FILE* out, const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(out, "%s\n", line.toLocal8Bit().constData());
    std::fflush(out);
}

} // namespace

void ConsoleMessages::show(const QString& text, MessageIcon, const QString&)
{
    m_progress.finishLine();
    printLine(m_out, text);
}

void ConsoleProgress::setValue(double value)
{
    m_value = value;
}

void ConsoleProgress::pageStarted(const QString& address)
{
    const int percent = std::isfinite(m_value) ? static_cast<int>(std::lround(m_value)) : 0;
    if (!m_terminal) {
        printLine(m_out, QStringLiteral("[%1%] %2").arg(percent, 3).arg(address));
        return;
    }
    constexpr int Width = 30;
    const int filled = std::clamp(percent, 0, 100) * Width / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(Width - filled, QLatin1Char(' '));
    std::fprintf(m_out, "\r\033[K[%s] %3d%% %s", bar.toLocal8Bit().constData(), percent,
                 address.left(60).toLocal8Bit().constData());
    std::fflush(m_out);
    m_lineOpen = true;
}

void ConsoleProgress::finishLine()
{
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        m_lineOpen = false;
    }
}

void ReportingBrowserView::navigate(const QString& address)
{
    m_progress.pageStarted(address);
    m_inner.navigate(address);
}
