#pragma once

#include "platform/loadingview.h"
#include "platform/printer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ChromiumBrowser;
class Failure;

// One page target of the shared Chromium, loading pages like a visible tab of a 1280x800 window:
// scripts and timers run, everything the page asks for is fetched, dialogs are answered at once, and
// downloads are denied. A complete page settles as its load options ask before it counts as settled.
// navigate() returns once the browser has the request (the first one starts the browser). readyState() never throws: 0 before the first navigation,
// 1 until the new document has arrived and while it loads, 3 once it is interactive, 4 once it is
// complete or its load failed, was stopped, or lost its browser; the document calls then throw
// Failure naming the address and the cause. The document calls block on the browser with its call
// deadline. The view and its browser may be destroyed in either order; once the browser is gone,
// the calls fail.
class ChromiumView : public LoadingView, public Printer
{
public:
    explicit ChromiumView(ChromiumBrowser& browser);
    ~ChromiumView() override;

    void navigate(const QString& address) override;
    int readyState() override;
    void stop() override;
    void setLoadOptions(const LoadOptions& options) override;
    bool isSettled() override;
    void setDeadline(std::chrono::steady_clock::time_point deadline) override;
    PageRead read(const ReadOptions& options) override;
    PageLinks links() override;
    void printToPdf(const QString& html, const PrintOptions& options,
                    const std::function<void(QByteArrayView)>& write) override;

    // The value of a script expression evaluated against the page's live document, in a script
    // world of our own: for diagnostics and tests. Throws Failure like the document calls.
    QJsonValue evaluate(const QString& expression);

    // The address that navigate(address) loads, fixed up like a browser's address bar: no scheme
    // means http://, a local path means file://. Empty when it is not a valid address.
    static QString fixUpAddress(const QString& address);

private:
    friend class ChromiumBrowser;

    using Clock = std::chrono::steady_clock;

    enum class State
    {
        Empty,
        Pending,
        Committed,
        Stopped,
        Failed
    };

    // How far a complete document has settled.
    enum class Settling
    {
        NetworkQuiet, // waiting for its network to go quiet
        Measuring,    // asked how tall it is
        Revealing,    // shown whole in a view as tall as it, waiting for what that loads
        Settled
    };

    // A picture the page received, by the address it asked for.
    struct ReceivedPicture
    {
        QString requestId;
        QString mimeType;
        qint64 size = -1; // bytes received, once it has finished
    };

    // Called by the browser while it reads the pipe: they change state and post, never wait.
    void handleEvent(const QString& method, const QJsonObject& params);
    // unexpectedly: it ended by itself (died, was killed), rather than being shut down.
    void browserLost(const QString& reason, bool unexpectedly);
    void browserDestroyed();
    void targetLost();
    // The target is gone: the next navigation creates a new one; a load under way fails with the
    // failure's number and reason.
    void forgetTarget(int number, const QString& reason);

    void ensureTarget();
    void fail(int number, const QString& description);
    void navigationAnswered(int serial, bool ok, int errorCode, const QString& errorMessage, const QJsonObject& result);
    void mainFrameNavigated(const QJsonObject& frame);
    void forgetReadiness();
    void probeReadyState();
    void markComplete();
    void networkEvent(const QString& method, const QJsonObject& params);
    bool networkQuiet(Clock::time_point now) const;
    void advanceSettling();
    void measureForReveal();
    void reveal(const QJsonObject& measures);
    // Gives the view back the window's size when a reveal made it as tall as the page; whether it did.
    bool restoreViewSize();
    // Ends a reveal: the view's size and the page's scroll position are given back.
    void endReveal();
    // Evaluates an expression in our script world of the current document without waiting. The
    // handler sees its value (ok false when there is none: an exception, a document gone, a browser
    // gone), unless the view is gone or has navigated since.
    using WorldAnswer = std::function<void(bool ok, const QJsonValue& value)>;
    void postInWorld(const QString& expression, bool awaitPromise, WorldAnswer handler);
    void requireDocument();
    // How long a call for the current document may wait: until its deadline, within the browser's.
    // Past its deadline, a page that has not been stopped is stopped first.
    std::chrono::milliseconds documentCallTimeout();
    int worldContext();
    // Why a call found no document to run in: it went away under the call.
    Failure documentGone() const;
    QJsonValue runInDocument(const QString& function, const QJsonArray& arguments, bool awaitPromise = false);
    QJsonValue callInWorld(const QString& function, const QJsonArray& arguments, bool awaitPromise);
    // The data: addresses of the pictures that a read takes, by address.
    QJsonObject inlinedPictures(const PictureInlining& inlining, bool mainOnly);
    // The data: address of a picture that the page loaded, or an empty string and why not: from the
    // responses the page received, else from its resources.
    QString pictureData(const QString& picture, const QHash<QString, QJsonObject>& resources, qint64 maxBytes,
                        QString& why);

    ChromiumBrowser* m_browser;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    int m_targetGeneration = 0; // the browser that m_targetId belongs to
    bool m_targetReady = false;
    QString m_targetId;
    QString m_sessionId;
    QString m_frameId;
    QString m_documentLoader; // the loader of the main frame's current document, as last reported

    State m_state = State::Empty;
    int m_serial = 0;
    QString m_address;       // as messages name it
    QString m_loadedAddress; // as navigated to, fixed up
    QString m_loaderId; // the loader of the navigation's document, once the browser named it
    bool m_complete = false;
    Clock::time_point m_completeAt{};
    // When readyState() may next ask the committed page, whether it waits for an answer, and what
    // the page said last time.
    std::chrono::steady_clock::time_point m_nextProbe{};
    bool m_probing = false;
    int m_lastProbed = 1;
    bool m_scriptsStopped = false; // by stop(), until the next navigation
    std::optional<Clock::time_point> m_deadline; // of the calls for the current document
    int m_navigations = 0;
    int m_failureNumber = 0;
    QString m_failure;

    LoadOptions m_loadOptions;
    Settling m_settling = Settling::NetworkQuiet;
    QSet<QString> m_requestsInFlight;
    Clock::time_point m_lastNetworkActivity{};
    Clock::time_point m_revealStartedAt{};
    int m_requestsSinceReveal = 0;
    bool m_revealFramesShown = false;
    bool m_revealed = false; // the view is as tall as the page
    QJsonObject m_scrollPosition;
    QHash<QString, QString> m_requestedAddresses; // request id -> the address it first asked for
    QHash<QString, ReceivedPicture> m_receivedPictures;
    QHash<QString, QString> m_failedDocuments; // loader -> the status that the server answered

    int m_contextId = 0;
    QString m_contextLoader;
};
