#pragma once

#include <chrono>

// The user-interface thread's event queue, for waits that must keep the window alive, and the
// clock those waits count by. Both waits run other handlers nested inside them.
class EventQueue
{
public:
    EventQueue() = default;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;
    virtual ~EventQueue() = default;

    // Dispatches the pending events once and returns without waiting.
    virtual void yield() = 0;
    // Blocks until at least one event has been dispatched or atMost has passed, without spinning.
    virtual void waitForEvents(std::chrono::milliseconds atMost) = 0;
    // The time by which waits end: the steady clock's, unless a test keeps its own.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};
