#include "console/checkonline.h"

#include "console/cmdoutput.h"
#include "platform/messageboxes.h"

namespace Main {

namespace {

// One echo request, and the token that only the line of a received reply holds. Linux's ping waits
// two seconds for the reply (-W 2); its failure lines (unknown host, unreachable, packet loss) and
// its header line ("56(84) bytes of data") have no "bytes from".
QString pingCommandLine(const QString& host)
{
#if defined(Q_OS_WIN)
    return QStringLiteral("ping ") + host + QStringLiteral(" -n 1");
#else
    return QStringLiteral("ping -c 1 -W 2 ") + host;
#endif
}

QString replyToken()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("bytes=");
#else
    return QStringLiteral("bytes from");
#endif
}

} // namespace

void CheckOnline(MessageBoxes& boxes, const std::function<QString(const QString& commandLine)>& capture)
{
    const QString output = capture(pingCommandLine(onlineCheckHost()));
    if (!output.contains(replyToken(), Qt::CaseInsensitive))
        boxes.show(QStringLiteral("You must be online to use this software accurately."));
}

void CheckOnline(MessageBoxes& boxes, EventQueue& events, std::chrono::milliseconds limit)
{
    CheckOnline(boxes, [&events, limit](const QString& commandLine) {
        return CmdOutput::CaptureConsoleOutput(commandLine, true, false, true, events, limit);
    });
}

} // namespace Main
