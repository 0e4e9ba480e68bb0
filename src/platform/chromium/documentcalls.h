#pragma once

#include "platform/chromium/devtoolsconnection.h"
#include "platform/chromium/pagechannel.h"

#include <QJsonArray>
#include <QJsonValue>

#include <chrono>
#include <functional>
#include <optional>

class Failure;
class Navigation;
class PageSession;

// The calls that a loading view makes for its current document (reads, links, the bytes of its
// pictures). Each blocks, waiting for the browser at most until the document's deadline (within the
// browser's own deadline); a page still busy in script by then is stopped and asked once more, as it
// stands. They throw Failure naming the address and the cause: no document, a document that failed
// to load, one that went away under the call, a browser gone.
class DocumentCalls
{
public:
    DocumentCalls(const Navigation& navigation, std::function<void()> stop, SteadyNow now);

    // The page the calls go to; none: the calls fail as the navigation says.
    void setSession(PageSession* session) { m_session = session; }
    // Until the next navigation; none: each call has the browser's own deadline.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { m_deadline = deadline; }

    // Throws unless there is a document to call.
    void requireDocument() const;
    // Runs one of our scripts in our world of the document and gives its value; a script that
    // throws fails the call.
    QJsonValue runScript(PageScript script, const QJsonArray& arguments = {}, bool awaitPromise = false);
    // The same on any document the server sent, its error pages too.
    QJsonValue runScriptOnAnyDocument(PageScript script, const QJsonArray& arguments = {}, bool awaitPromise = false);
    // A command about the document; its error answers are returned. It waits no longer than the
    // document's deadline, and is not sent once that has passed.
    DevToolsReply call(const QString& method, const QJsonObject& params);

private:
    QJsonValue runScriptOnce(PageScript script, const QJsonArray& arguments, bool awaitPromise);
    // How long a call may wait now. Past the deadline, a page that has not been stopped is stopped.
    std::chrono::milliseconds timeout();
    // Why a call found no document to run in: it went away under the call.
    Failure documentGone() const;

    const Navigation& m_navigation;
    std::function<void()> m_stop;
    SteadyNow m_now;
    PageSession* m_session = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_errorPageToo = false; // during runScriptOnAnyDocument()
};
