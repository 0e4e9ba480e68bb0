#pragma once

#include "platform/chromium/pagechannel.h"
#include "platform/loadingview.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>

// Where a loading view's navigation stands, from its request to a complete document: the state
// machine that the browser's news drives. Page.navigate answers before the new document commits,
// and only Page.frameNavigated with the navigation's loader says that it has: until then the view
// reports "loading", never the previous document. A navigation whose answer names an error, or
// whose document could not be reached, fails; so does one whose server answered with an error
// status, once it is read. Once committed the document is complete at its load event, or when it
// says so when asked (it is asked at most every 200 ms, without waiting: a page busy in a long script
// answers late). A page that moves on by itself (a script, a refresh) is followed, and fails as a load
// does when what it moves on to cannot be loaded: the browser's error page is not the page. One
// thread; nothing here blocks or throws but requireDocument().
class Navigation
{
public:
    enum class State
    {
        Empty,     // nothing navigated yet
        Pending,   // asked for, not yet committed
        Committed, // its document is the view's
        Stopped,   // its document is the view's, taken as it stands
        Failed
    };

    Navigation(PageChannel& channel, SteadyNow now);

    // The address that begin(address) loads, fixed up like a browser's address bar: no scheme means
    // http://, a local path means file://. Empty when it is not a valid address.
    static QString fixUpAddress(const QString& address);

    // A new navigation to this address, superseding any other: its serial, and the address to
    // load. An address that is not valid fails the navigation at once (the address is then empty).
    struct Begun
    {
        int serial;
        QString address;
    };
    Begun begin(const QString& address);
    // Page.navigate's answer for the navigation of that serial. browserShutDown: no answer came
    // because the browser was shut down rather than lost.
    void answered(int serial, const DevToolsReply& reply, bool browserShutDown);
    // Page.frameNavigated of the main frame. Returns whether the page moved on by itself to a
    // document of its own.
    bool frameNavigated(const QJsonObject& frame);
    void loadEventFired();
    // The response to a document's request (which goes by its loader's id), or the browser's error
    // when it got none.
    void documentResponse(const QString& loader, const QJsonObject& response);
    void documentFailed(const QString& loader, const QString& errorText);
    // The document that the tab holds now, before any navigation of ours.
    void setDocumentLoader(const QString& loader) { m_documentLoader = loader; }

    // Ends the navigation as failed, unless it has failed already or there is none.
    void fail(int number, const QString& description);
    // The page went away (with its tab or browser): a navigation under way fails for this reason.
    void lose(int number, const QString& reason) { fail(number, reason); }
    // Stops it: one not yet committed fails as timed out, a committed one is taken as it stands.
    // Whether it was committed.
    bool stop();

    // 0 before the first navigation, 1 until the document has arrived and while it loads, 3 once
    // it is interactive, 4 once it is complete, failed or was stopped.
    int readyState();
    State state() const { return m_state; }
    // When the committed document was seen complete.
    std::chrono::steady_clock::time_point completeAt() const { return m_completeAt; }
    // The address as messages name it.
    const QString& address() const { return m_address; }
    const QString& loadedAddress() const { return m_loadedAddress; }

    // What the server answered for the navigation's document, so far.
    LoadingView::ServerAnswer serverAnswer() const;

    // Throws Failure unless there is a document to read: none navigated to, one not arrived yet, a
    // failed load (with its reason), a server's error page (unless asked to take one).
    void requireDocument(bool errorPageToo = false) const;

private:
    void forgetReadiness();
    void markComplete();
    void probeReadyState();

    PageChannel& m_channel;
    SteadyNow m_now;
    State m_state = State::Empty;
    int m_serial = 0;
    QString m_address;
    QString m_loadedAddress;
    QString m_loaderId;       // the loader of the navigation's document, once the browser named it
    QString m_documentLoader; // the loader of the main frame's current document, as last reported
    bool m_complete = false;
    std::chrono::steady_clock::time_point m_completeAt{};
    std::chrono::steady_clock::time_point m_nextProbe{};
    bool m_probing = false;
    int m_lastProbed = 1;
    int m_failureNumber = 0;
    QString m_failure;
    QHash<QString, QString> m_failedDocuments;    // loader -> the status that the server answered
    QHash<QString, QString> m_unreachedDocuments; // loader -> the browser's error, for one that got no answer
    QHash<QString, LoadingView::ServerAnswer> m_answers; // loader -> what its server answered
    bool m_dropped = false; // the connection was lost before the navigation's document came
};
