#pragma once

#include <memory>

class DevToolsConnection;

// Where a page gets the connection to the browser that runs now: the browser itself, or a scripted
// one in tests.
class ConnectionSource
{
public:
    ConnectionSource() = default;
    ConnectionSource(const ConnectionSource&) = delete;
    ConnectionSource& operator=(const ConnectionSource&) = delete;
    virtual ~ConnectionSource() = default;

    // The connection to the running browser, which is started first when none runs. Throws Failure
    // (BrowserFailure) naming why none can run.
    virtual std::shared_ptr<DevToolsConnection> connection() = 0;
    // Whether no browser will run again: a connection lost now was shut down, not lost.
    virtual bool isShutDown() const = 0;
};
