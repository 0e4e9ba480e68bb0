#pragma once

#include "platform/chromium/devtoolsconnection.h"
#include "platform/chromium/pagechannel.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>

// One page target of the browser (the active tab of a window of its own, 1280x800, so that it is
// visible and focused and its timers run at full pace), attached over the connection of the browser
// it was made in: its session, its domains, and our script world in its current document. Made
// blocking, within the browser's call deadline; throws Failure when the page cannot be made, and
// leaves none then. Its events go to its listener, but for JavaScript dialogs, which it accepts at
// once (nobody sees the page). Destroying it closes the tab and drops the answers still due to it.
class PageSession final : public DevToolsListener
{
public:
    struct Options
    {
        // Its requests are reported (the Network domain), and their bodies kept when asked, for
        // pictures taken from them.
        bool network = true;
        bool keepResponses = false;
    };

    enum class Ended
    {
        Closed,         // its tab was closed
        BrowserLost,    // its browser died
        BrowserShutDown // its browser was shut down
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pageEvent(const QString& method, const QJsonObject& params) = 0;
        // The renderer that held the page crashed: its calls answer nothing more, but the tab takes
        // a new navigation.
        virtual void pageCrashed() = 0;
        // The page takes no more calls.
        virtual void pageEnded(Ended how, const QString& reason) = 0;
    };

    PageSession(std::shared_ptr<DevToolsConnection> connection, Listener& listener, Options options);
    ~PageSession() override;
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // Whether it still takes calls: its tab and its browser are there.
    bool isOpen() const { return m_open && m_connection->isOpen(); }
    const std::shared_ptr<DevToolsConnection>& connection() const { return m_connection; }
    const QString& frameId() const { return m_frameId; }
    // The loader of the document the tab held when it was made.
    const QString& firstLoader() const { return m_firstLoader; }

    void post(const QString& method, const QJsonObject& params, ReplyHandler handler = {});
    // Within the browser's call deadline; throws Failure when there is no answer or it is an error.
    QJsonObject call(const QString& method, const QJsonObject& params = {});
    // Within this deadline; throws Failure when there is no answer, returns the error answers.
    DevToolsReply callForReply(const QString& method, const QJsonObject& params, std::chrono::milliseconds timeout);
    // Answers the calls still waiting on the page with this reason.
    void endCalls(const QString& reason);

    // Our script world in the current document: made when first needed, gone with its document (a
    // new one is made for the next), forgotten on request. world() waits for it, within this
    // deadline, and gives 0 when none could be made.
    int world(std::chrono::milliseconds timeout);
    void forgetWorld();
    // Runs one of our scripts in our world, without waiting; see PageChannel.
    void runScript(PageScript script, const QJsonArray& arguments, bool awaitPromise,
                   PageChannel::ScriptAnswer handler);
    // The arguments of Runtime.callFunctionOn for a script in this world.
    static QJsonObject scriptCall(PageScript script, const QJsonArray& arguments, bool awaitPromise, int world);

private:
    void event(const QString& method, const QJsonObject& params) override;
    void detached() override;
    void connectionClosed(const QString& reason, bool unexpectedly) override;
    void setUp(const Options& options);
    void runInWorld(PageScript script, const QJsonArray& arguments, bool awaitPromise, int world,
                    const PageChannel::ScriptAnswer& handler);

    std::shared_ptr<DevToolsConnection> m_connection;
    Listener& m_listener;
    bool m_open = true;
    QString m_targetId;
    QString m_sessionId;
    QString m_frameId;
    QString m_firstLoader;
    int m_world = 0;
    // Counts the documents (and forgettings) our world has seen: a world made for one is not another's.
    int m_worldDocument = 0;
};
