/*
 * Counts yields and waits; each wait moves the clock by its full length before the test's hook
 * runs.
 */
#include "support/recorders.h"

void ScriptedEventQueue::yield()
{
    ++yields;
    if (duringWait)
        duringWait();
}

void ScriptedEventQueue::waitForEvents(std::chrono::milliseconds atMost)
{
    ++waits;
    clock += atMost;
    if (duringWait)
        duringWait();
}
