#include "support/recorders.h"

void ScriptedEventQueue::yield()
{
    ++yields;
    if (duringWait)
        duringWait();
}

void ScriptedEventQueue::waitForEvents(std::chrono::milliseconds)
{
    ++waits;
    if (duringWait)
        duringWait();
}
