#pragma once

#include "platform/chromium/documentcalls.h"
#include "platform/chromium/navigation.h"
#include "platform/chromium/networkactivity.h"
#include "platform/chromium/pagechannel.h"
#include "platform/chromium/pagereader.h"
#include "platform/chromium/pagesession.h"
#include "platform/chromium/receivedresources.h"
#include "platform/chromium/settling.h"
#include "platform/loadingview.h"

#include <QJsonValue>
#include <QString>

#include <memory>

class ConnectionSource;

// A loading view on the shared Chromium: a tab that loads pages like a visible one of a 1280x800
// window (scripts and timers run, everything the page asks for is fetched, dialogs are answered at
// once, downloads are denied), and a thin front over the parts that do the work: the page's session
// (a tab, made anew in a browser that replaced a dead one), its navigation, its network activity,
// its settling, the pictures it received, and the reading of its document. navigate() returns once
// the browser has the request (the first one starts the browser). readyState() never throws (see
// Navigation). The document calls block on the browser (see DocumentCalls). The view holds its
// browser weakly: once the browser is gone, the calls fail.
class ChromiumView final : public LoadingView, private PageChannel, private PageSession::Listener
{
public:
    explicit ChromiumView(std::weak_ptr<ConnectionSource> browser, SteadyNow now = std::chrono::steady_clock::now);
    ~ChromiumView() override;

    void navigate(const QString& address) override;
    int readyState() override;
    ServerAnswer serverAnswer() override;
    void stop() override;
    void setLoadOptions(const LoadOptions& options) override;
    void advance() override;
    bool isSettled() override;
    void setDeadline(std::chrono::steady_clock::time_point deadline) override;
    PageRead read(const ReadOptions& options) override;
    PageLinks links() override;
    QStringList missingPages(const QStringList& addresses) override;
    QByteArray fetch(const QString& address) override;
    QStringList unchangedPages(const QList<KnownPage>& pages, int atOnce) override;
    QString challenge() override;

    // The value of a script expression evaluated against the page's live document, in a script
    // world of our own: for diagnostics and tests. Throws Failure like the document calls.
    QJsonValue evaluate(const QString& expression);

private:
    // PageChannel: to the current page, if any.
    void post(const QString& method, const QJsonObject& params, ReplyHandler handler) override;
    void runScript(PageScript script, const QJsonArray& arguments, bool awaitPromise, ScriptAnswer handler) override;
    // PageSession::Listener.
    void pageEvent(const QString& method, const QJsonObject& params) override;
    void pageCrashed() override;
    void pageEnded(PageSession::Ended how, const QString& reason) override;

    // Makes sure there is a page in the browser that runs now, made anew in a new browser; throws
    // Failure when there cannot be one.
    void ensureSession();
    void pump();

    std::weak_ptr<ConnectionSource> m_browser;
    LoadOptions m_loadOptions;
    std::unique_ptr<PageSession> m_session;
    Navigation m_navigation;
    NetworkActivity m_network;
    Settling m_settling;
    ReceivedResources m_received;
    DocumentCalls m_calls;
    PageReader m_reader;
    bool m_scriptsStopped = false; // by stop(), until the next navigation
    int m_navigations = 0;
};
