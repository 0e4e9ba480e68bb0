#include "join/boxesjoinreport.h"

#include "platform/messageboxes.h"
#include "platform/pointer.h"

void BoxesJoinReport::busy(bool busy)
{
    m_pointer.setMousePointer(busy ? MousePointer::Busy : MousePointer::Default);
}

bool BoxesJoinReport::keepStopped(int joined)
{
    return m_boxes.ask(joined == 1 ? QStringLiteral("Save the page joined so far?")
                                   : QStringLiteral("Save the %1 pages joined so far?").arg(joined));
}

void BoxesJoinReport::ended(const JoinSummary& summary)
{
    // A stopped run that saves nothing does so because the person said so, or because nothing was
    // joined.
    if (summary.stopped && (summary.declined || summary.joined == 0))
        return;
    if (summary.joined == 0)
        m_boxes.show(QStringLiteral("No page was joined, so nothing was saved."), MessageIcon::Exclamation);
    else if (!summary.saved)
        m_boxes.show(QStringLiteral("Joined %1, but the file could not be written: nothing was saved.")
                         .arg(summary.joinedOfItems()),
                     MessageIcon::Exclamation);
    else if (summary.failed() > 0)
        m_boxes.show(QStringLiteral("Joined %1; %2 failed.").arg(summary.joinedOfItems()).arg(summary.failed()),
                     MessageIcon::Exclamation);
    else if (summary.unfinished > 0)
        m_boxes.show(QStringLiteral("Joined %1.").arg(summary.joinedOfItems()), MessageIcon::Exclamation);
    else
        m_boxes.show(QStringLiteral("Done."));
}
