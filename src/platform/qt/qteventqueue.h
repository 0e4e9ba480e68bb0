#pragma once

#include "platform/eventqueue.h"

// The event queue of the application's thread.
class QtEventQueue final : public EventQueue
{
public:
    void yield() override;
    void waitForEvents(std::chrono::milliseconds atMost) override;
};
