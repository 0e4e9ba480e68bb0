#include "platform/qt/qteventqueue.h"

#include <QCoreApplication>
#include <QTimer>

void QtEventQueue::yield()
{
    QCoreApplication::processEvents();
}

void QtEventQueue::waitForEvents(std::chrono::milliseconds atMost)
{
    // The timer is an event of its own, so the blocking wait ends at the deadline at the latest.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(atMost);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
