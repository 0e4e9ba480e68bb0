/*
 * Turns the join's reports into what a window shows: the mouse pointer while busy, yes/no
 * questions through MessageBoxes, and one closing message chosen from the run's summary.
 */
#include "join/boxesjoinreport.h"

#include "platform/messageboxes.h"
#include "platform/pointer.h"

void BoxesJoinReport::busy(bool busy)
{
    m_pointer.setMousePointer(busy ? MousePointer::Busy : MousePointer::Default);
}

bool BoxesJoinReport::keepStopped(int joined)
{
    // One page gets its own wording; any other count goes into %1, so 3 gives "Save the 3 pages
    // joined so far?".
    return m_boxes.ask(joined == 1 ? QStringLiteral("Save the page joined so far?")
                                   : QStringLiteral("Save the %1 pages joined so far?").arg(joined));
}

bool BoxesJoinReport::challenged(const QString& page, const QString& sign)
{
    // Short-circuits: with no passCheck nothing is asked and false comes back, and a "no" skips
    // opening the browser window. True comes back only when passCheck says the person passed.
    return m_passCheck &&
           m_boxes.ask(QStringLiteral("%1 shows the site's check of the browser (%2), and it did not pass by itself.\r\n"
                                      "Open the page in a browser window to pass it? The join goes on with that "
                                      "window's cookies once you close it.")
                           .arg(page, sign)) &&
           m_passCheck(page);
}

void BoxesJoinReport::ended(const JoinSummary& summary)
{
    // A stopped run that saves nothing does so because the person said so, or because nothing was
    // joined.
    if (summary.stopped && (summary.declined || summary.joined == 0))
        return;
    // What the run did besides loading every page, on a line of its own.
    const QString told = summary.told().isEmpty() ? QString() : QStringLiteral("\r\n%1.").arg(summary.told());
    // The cases go from worst to best and the first that holds picks the single message, so a run
    // with both failures and unfinished pages reports the failures. The told line is added only
    // for failed or unfinished runs; a clean run puts it in the "Done." message.
    if (summary.joined == 0)
        m_boxes.show(QStringLiteral("No page was joined, so nothing was saved."), MessageIcon::Exclamation);
    else if (!summary.saved)
        m_boxes.show(QStringLiteral("Joined %1, but the file could not be written: nothing was saved.")
                         .arg(summary.joinedOfItems()),
                     MessageIcon::Exclamation);
    else if (summary.failed() > 0)
        m_boxes.show(QStringLiteral("Joined %1; %2 failed.%3").arg(summary.joinedOfItems()).arg(summary.failed()).arg(told),
                     MessageIcon::Exclamation);
    else if (summary.unfinished > 0)
        m_boxes.show(QStringLiteral("Joined %1.%2").arg(summary.joinedOfItems(), told), MessageIcon::Exclamation);
    else if (!summary.told().isEmpty())
        m_boxes.show(QStringLiteral("Done. %1.").arg(summary.told()));
    else
        m_boxes.show(QStringLiteral("Done."));
}
