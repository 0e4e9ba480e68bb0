/*
 * Opens one browser tab as a page target, attaches a flattened session to it and routes its
 * DevTools traffic. Calls go out under the session id, and events come back through event().
 * event() answers dialogs itself, handles crashes, detaching and main-frame navigations, and
 * passes everything else to the listener. The session also keeps one isolated script world per
 * document: world() makes it blocking, runScript() makes it without waiting, and m_worldDocument
 * counts documents so that a world or answer meant for an earlier document is dropped. The
 * constructor either finishes setUp or closes what it opened and rethrows.
 */
#include "platform/chromium/pagesession.h"

#include "platform/failure.h"

PageSession::PageSession(std::shared_ptr<DevToolsConnection> connection, Listener& listener, Options options)
    : m_connection(std::move(connection)), m_listener(listener)
{
    // A Failure from any step lands here, and the ids set so far tell what exists. A session id
    // means the listener was added, since nothing that throws runs between its assignment and
    // addListener. A target id means the tab exists.
    try {
        setUp(options);
    } catch (const Failure&) {
        // A page left half set up must not go on sending us events.
        if (!m_sessionId.isEmpty())
            m_connection->removeListener(m_sessionId);
        if (!m_targetId.isEmpty())
            m_connection->post(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_targetId}}, {});
        // A destructor does not run for a constructor that throws, so this is the only cleanup.
        throw;
    }
}

void PageSession::setUp(const Options& options)
{
    const QJsonObject create{{QStringLiteral("url"), QStringLiteral("about:blank")},
                             {QStringLiteral("newWindow"), true},
                             {QStringLiteral("width"), 1280},
                             {QStringLiteral("height"), 800}};
    m_targetId =
        m_connection->call(QStringLiteral("Target.createTarget"), create)[QStringLiteral("targetId")].toString();
    m_sessionId = m_connection
                      ->call(QStringLiteral("Target.attachToTarget"),
                             {{QStringLiteral("targetId"), m_targetId},
                              {QStringLiteral("flatten"), true}})[QStringLiteral("sessionId")]
                      .toString();
    // Registered before any domain is enabled, so the events those domains send from the start
    // reach event().
    m_connection->addListener(m_sessionId, this);

    call(QStringLiteral("Page.enable"));
    // For Inspector.targetCrashed: a crashed page must fail its calls at once.
    call(QStringLiteral("Inspector.enable"));
    // The frame tree's root is the tab's main frame. Its id is where script worlds are made, and
    // its loader identifies the about:blank document made above.
    const QJsonObject frame =
        call(QStringLiteral("Page.getFrameTree"))[QStringLiteral("frameTree")][QStringLiteral("frame")].toObject();
    m_frameId = frame[QStringLiteral("id")].toString();
    m_firstLoader = frame[QStringLiteral("loaderId")].toString();
    call(QStringLiteral("Emulation.setFocusEmulationEnabled"), {{QStringLiteral("enabled"), true}});
    if (!options.network)
        return;
    // Buffered bodies would grow every renderer: kept only when asked.
    const int total = options.keepResponses ? 512 * 1024 * 1024 : 0;
    const int each = options.keepResponses ? 64 * 1024 * 1024 : 0;
    call(QStringLiteral("Network.enable"),
         {{QStringLiteral("maxTotalBufferSize"), total}, {QStringLiteral("maxResourceBufferSize"), each}});
}

PageSession::~PageSession()
{
    // The listener is removed first so no event reaches an object being destroyed. The tab is
    // closed only over an open connection, and post does not wait for the answer.
    m_connection->removeListener(m_sessionId);
    if (m_connection->isOpen())
        m_connection->post(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_targetId}}, {});
}

void PageSession::post(const QString& method, const QJsonObject& params, ReplyHandler handler)
{
    m_connection->post(method, params, m_sessionId, std::move(handler));
}

QJsonObject PageSession::call(const QString& method, const QJsonObject& params)
{
    return m_connection->call(method, params, m_sessionId);
}

DevToolsReply PageSession::callForReply(const QString& method, const QJsonObject& params,
                                        std::chrono::milliseconds timeout)
{
    return m_connection->callForReply(method, params, m_sessionId, timeout);
}

void PageSession::endCalls(const QString& reason)
{
    m_connection->endSessionCalls(m_sessionId, reason);
}

void PageSession::forgetWorld()
{
    // Bumping the counter makes every answer still due for the old world see a different document,
    // so it is dropped.
    m_world = 0;
    ++m_worldDocument;
}

namespace {

QJsonObject worldRequest(const QString& frameId)
{
    return {{QStringLiteral("frameId"), frameId}, {QStringLiteral("worldName"), QStringLiteral("quiltpage")}};
}

} // namespace

int PageSession::world(std::chrono::milliseconds timeout)
{
    // A stored id is returned without asking. Zero means none yet, so an error answer leaves 0 and
    // the next call asks again.
    if (m_world != 0)
        return m_world;
    const DevToolsReply reply =
        callForReply(QStringLiteral("Page.createIsolatedWorld"), worldRequest(m_frameId), timeout);
    if (reply.ok)
        m_world = reply.result[QStringLiteral("executionContextId")].toInt();
    return m_world;
}

QJsonObject PageSession::scriptCall(PageScript script, const QJsonArray& arguments, bool awaitPromise, int world)
{
    QJsonArray passed;
    for (const QJsonValue& argument : arguments)
        passed.append(QJsonObject{{QStringLiteral("value"), argument}});
    return {{QStringLiteral("functionDeclaration"), pageScriptSource(script)},
            {QStringLiteral("arguments"), passed},
            {QStringLiteral("executionContextId"), world},
            {QStringLiteral("returnByValue"), true},
            {QStringLiteral("awaitPromise"), awaitPromise}};
}

void PageSession::runScript(PageScript script, const QJsonArray& arguments, bool awaitPromise,
                            PageChannel::ScriptAnswer handler)
{
    if (m_world != 0) {
        runInWorld(script, arguments, awaitPromise, m_world, handler);
        return;
    }
    // Captured so that a world made for a document that was navigated away while the request was
    // out is neither stored nor used. The handler gets false instead.
    const int document = m_worldDocument;
    post(QStringLiteral("Page.createIsolatedWorld"), worldRequest(m_frameId),
         [this, document, script, arguments, awaitPromise, handler](const DevToolsReply& reply) {
             if (!reply.ok || document != m_worldDocument) {
                 handler(false, {});
                 return;
             }
             m_world = reply.result[QStringLiteral("executionContextId")].toInt();
             runInWorld(script, arguments, awaitPromise, m_world, handler);
         });
}

void PageSession::runInWorld(PageScript script, const QJsonArray& arguments, bool awaitPromise, int world,
                             const PageChannel::ScriptAnswer& handler)
{
    // A failed call within the same document most likely means the world's context is gone. The
    // world is then forgotten, so the next script makes a new one. A failure after the document
    // changed leaves the newer world alone.
    const int document = m_worldDocument;
    post(QStringLiteral("Runtime.callFunctionOn"), scriptCall(script, arguments, awaitPromise, world),
         [this, document, handler](const DevToolsReply& reply) {
             // Most likely the document went away under the world.
             if (!reply.ok && document == m_worldDocument)
                 forgetWorld();
             // A script that threw still gets an ok protocol reply, carrying exceptionDetails. It
             // counts as a failure here.
             const bool ok = reply.ok && !reply.result.contains(QStringLiteral("exceptionDetails"));
             handler(ok, reply.result[QStringLiteral("result")][QStringLiteral("value")]);
         });
}

void PageSession::event(const QString& method, const QJsonObject& params)
{
    // The default prompt text is sent back, so a prompt() call receives its own default.
    if (method == QLatin1String("Page.javascriptDialogOpening")) {
        // An alert, confirm, prompt or "leave page?" is answered with OK.
        post(QStringLiteral("Page.handleJavaScriptDialog"),
             {{QStringLiteral("accept"), true},
              {QStringLiteral("promptText"), params[QStringLiteral("defaultPrompt")].toString()}});
        return;
    }
    if (method == QLatin1String("Inspector.targetCrashed")) {
        forgetWorld();
        m_listener.pageCrashed();
        return;
    }
    if (method == QLatin1String("Inspector.detached")) {
        detached();
        return;
    }
    // A world lives as long as its document.
    if (method == QLatin1String("Page.frameNavigated") &&
        !params[QStringLiteral("frame")].toObject().contains(QStringLiteral("parentId")))
        forgetWorld();
    m_listener.pageEvent(method, params);
}

void PageSession::detached()
{
    // m_open makes a second detach do nothing.
    if (!m_open)
        return;
    m_open = false;
    forgetWorld();
    // The listener ends the calls still waiting first, with its own words.
    m_listener.pageEnded(Ended::Closed, {});
    // Removed only after the listener has run, so it has already answered what was waiting.
    m_connection->removeListener(m_sessionId);
}

void PageSession::connectionClosed(const QString& reason, bool unexpectedly)
{
    // There is no m_open guard and no removeListener here, because the connection itself is gone.
    m_open = false;
    forgetWorld();
    m_listener.pageEnded(unexpectedly ? Ended::BrowserLost : Ended::BrowserShutDown, reason);
}
