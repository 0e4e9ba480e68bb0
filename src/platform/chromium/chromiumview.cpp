#include "platform/chromium/chromiumview.h"

#include "platform/chromium/chromiumbrowser.h"
#include "platform/failure.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// While a page loads its load event says when it is complete; asking the page itself competes with
// its loading for the renderer's main thread, so it is asked at most this often.
constexpr std::chrono::milliseconds probeInterval{200};

// How many pages a loading view loads between two collections of its renderer's garbage.
constexpr int collectGarbageEvery = 32;

// A page's network is quiet once no request has started or ended for this long, with at most this
// many still in flight (a long poll, a stream): the moment page-capture tools take a page as loaded.
constexpr std::chrono::milliseconds networkQuietWindow{500};
constexpr int quietRequestsInFlight = 2;

// The tallest a view is made to load the pictures below the fold.
constexpr int tallestReveal = 20000;

// What the view needs to know to show a page whole, and to give it back its place afterwards; and
// whether there is anything to show: a picture that has not shown what it will (a lazy one not
// loaded yet, or a placeholder that a script swaps for the picture once it comes into view). Showing
// a page whole costs as much as drawing all of it.
const QLatin1String revealMeasures(
    "({height: Math.max(document.documentElement ? document.documentElement.scrollHeight : 0,"
    "                   document.body ? document.body.scrollHeight : 0),"
    "  width: innerWidth, viewport: innerHeight, x: scrollX, y: scrollY,"
    "  waiting: [...document.images].some(image => !image.complete || image.naturalWidth <= 1) ||"
    "           document.querySelector('iframe[loading=lazy i]') !== null})");
// Resolves once the page has drawn itself twice at its new size and had a moment more: lazy pictures
// and intersection observers have then seen what came into view, and so have loaders that wait a
// little after a resize.
const QLatin1String revealFrames("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() =>"
                                 " setTimeout(done, 100))))");

constexpr int readyLoading = 1;
constexpr int readyInteractive = 3;

// The body's markup with its relative addresses resolved, read without changing the page.
const QString& bodyMarkupFunction()
{
    static const QString function = [] {
        QFile file(QStringLiteral(":/chromium/bodymarkup.js"));
        const bool opened = file.open(QIODevice::ReadOnly);
        Q_ASSERT(opened);
        Q_UNUSED(opened);
        return QString::fromUtf8(file.readAll());
    }();
    return function;
}

QString quoted(const QString& address)
{
    return address.isEmpty() ? QStringLiteral("\"\"") : address;
}

} // namespace

ChromiumView::ChromiumView(ChromiumBrowser& browser) : m_browser(&browser)
{
    m_browser->attachView(this);
}

ChromiumView::~ChromiumView()
{
    if (!m_browser)
        return;
    if (m_browser->isRunning() && m_targetGeneration == m_browser->generation() && !m_targetId.isEmpty())
        m_browser->post(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_targetId}}, {});
    m_browser->detachView(this);
}

QString ChromiumView::fixUpAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    // An address that names its scheme is taken as it stands: QUrl::fromUserInput would turn a
    // broken one ("http://[::1") into a host named "http".
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QUrl url =
        withScheme.match(trimmed).hasMatch() ? QUrl(trimmed, QUrl::TolerantMode) : QUrl::fromUserInput(trimmed);
    if (!url.isValid())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

void ChromiumView::navigate(const QString& address)
{
    ++m_serial;
    const int serial = m_serial;
    m_state = State::Pending;
    m_loaderId.clear();
    forgetReadiness();
    m_failureNumber = 0;
    m_failure.clear();
    m_deadline.reset();
    // Each navigation reads through a world of its own.
    m_contextId = 0;
    m_requestsInFlight.clear();
    m_requestedAddresses.clear();
    m_receivedPictures.clear();
    m_failedDocuments.clear();
    m_lastNetworkActivity = Clock::now();

    const QString fixed = fixUpAddress(address);
    m_address = fixed.isEmpty() ? quoted(address) : QUrl(fixed).toDisplayString();
    m_loadedAddress = fixed;
    if (fixed.isEmpty()) {
        fail(Failure::PageLoadFailed, QStringLiteral("Could not load %1: the address is not valid").arg(m_address));
        return;
    }
    if (!m_browser) {
        fail(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
        return;
    }
    // A browser that died since the last call is seen here at the latest (EOF, or EPIPE on the
    // first write): then one new browser is started for this navigation.
    for (int attempt = 0;; ++attempt) {
        m_browser->pump();
        const bool wasRunning = m_browser->isRunning();
        const auto retry = [&] { return attempt == 0 && wasRunning && !m_browser->isRunning(); };
        m_state = State::Pending;
        try {
            m_browser->ensureRunning();
            ensureTarget();
            if (m_scriptsStopped) {
                // Waited for: a navigation may overtake a message that is not yet answered, and
                // its document would then run without scripts.
                m_browser->call(QStringLiteral("Emulation.setScriptExecutionDisabled"),
                                {{QStringLiteral("value"), false}}, m_sessionId);
                m_scriptsStopped = false;
            }
            // A page stopped while it was shown whole: the next one loads at the window's size.
            restoreViewSize();
        } catch (const Failure& failure) {
            if (retry())
                continue;
            fail(failure.number(), failure.description());
            return;
        }
        // A renderer lets the garbage of the pages it loaded (and of our reads of them) grow far
        // before it collects it; with several loading at once, that is most of the memory of a
        // join. Now and then, between two pages, it is collected at once.
        if (++m_navigations % collectGarbageEvery == 0)
            m_browser->post(QStringLiteral("HeapProfiler.collectGarbage"), {}, m_sessionId);
        const std::weak_ptr<int> alive = m_alive;
        m_browser->post(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), fixed}}, m_sessionId,
                        [this, alive, serial](const ChromiumBrowser::Reply& reply) {
                            if (!alive.expired())
                                navigationAnswered(serial, reply.ok, reply.errorCode, reply.errorMessage, reply.result);
                        });
        if (retry())
            continue;
        return;
    }
}

void ChromiumView::ensureTarget()
{
    const int generation = m_browser->generation();
    if (m_targetReady && m_targetGeneration == generation)
        return;
    // A page left half set up by a failed attempt in this browser must not go on sending us events.
    if (!m_sessionId.isEmpty())
        m_browser->removeSession(m_sessionId);
    if (!m_targetId.isEmpty() && m_targetGeneration == generation)
        m_browser->post(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_targetId}}, {});
    m_targetReady = false;
    m_sessionId.clear();
    m_targetId.clear();
    m_contextId = 0;
    m_documentLoader.clear();
    m_scriptsStopped = false; // a new page runs its scripts
    m_revealed = false;

    // The active tab of a window of its own is visible and focused, so its timers run at full pace.
    const QJsonObject create{{QStringLiteral("url"), QStringLiteral("about:blank")},
                             {QStringLiteral("newWindow"), true},
                             {QStringLiteral("width"), 1280},
                             {QStringLiteral("height"), 800}};
    m_targetId = m_browser->call(QStringLiteral("Target.createTarget"), create)[QStringLiteral("targetId")].toString();
    m_targetGeneration = generation;
    const QString sessionId = m_browser
                                  ->call(QStringLiteral("Target.attachToTarget"),
                                         {{QStringLiteral("targetId"), m_targetId},
                                          {QStringLiteral("flatten"), true}})[QStringLiteral("sessionId")]
                                  .toString();
    m_browser->addSession(sessionId, this);
    m_sessionId = sessionId;

    m_browser->call(QStringLiteral("Page.enable"), {}, m_sessionId);
    // For Inspector.targetCrashed: a crashed page must fail its calls at once.
    m_browser->call(QStringLiteral("Inspector.enable"), {}, m_sessionId);
    const QJsonObject frame = m_browser
                                  ->call(QStringLiteral("Page.getFrameTree"), {},
                                         m_sessionId)[QStringLiteral("frameTree")][QStringLiteral("frame")]
                                  .toObject();
    m_frameId = frame[QStringLiteral("id")].toString();
    m_documentLoader = frame[QStringLiteral("loaderId")].toString();

    m_browser->call(QStringLiteral("Emulation.setFocusEmulationEnabled"), {{QStringLiteral("enabled"), true}},
                    m_sessionId);
    // Its requests tell when a page has settled, and its responses hold the pictures it shows. Kept
    // for the pictures only when asked: buffered bodies would grow every renderer.
    QJsonObject network;
    if (m_loadOptions.keepPictures) {
        network.insert(QStringLiteral("maxTotalBufferSize"), 512 * 1024 * 1024);
        network.insert(QStringLiteral("maxResourceBufferSize"), 64 * 1024 * 1024);
    } else {
        network.insert(QStringLiteral("maxTotalBufferSize"), 0);
        network.insert(QStringLiteral("maxResourceBufferSize"), 0);
    }
    m_browser->call(QStringLiteral("Network.enable"), network, m_sessionId);
    m_targetReady = true;
}

void ChromiumView::fail(int number, const QString& description)
{
    m_state = State::Failed;
    m_failureNumber = number;
    m_failure = description;
}

void ChromiumView::navigationAnswered(int serial, bool ok, int errorCode, const QString& errorMessage,
                                      const QJsonObject& result)
{
    if (serial != m_serial || m_state != State::Pending)
        return; // superseded, stopped, or already failed
    if (!ok) {
        // No answer at all means the page or the browser went away; an error answer is about the
        // address (an invalid URL, for one).
        if (errorCode == 0)
            fail(m_browser && !m_browser->m_shutDown ? Failure::PageLost : Failure::BrowserFailure, errorMessage);
        else
            fail(Failure::PageLoadFailed, QStringLiteral("Could not load %1: %2").arg(m_address, errorMessage));
        return;
    }
    const QString errorText = result[QStringLiteral("errorText")].toString();
    if (!errorText.isEmpty()) {
        // Downloads and answers without a page (204) end the navigation as net::ERR_ABORTED.
        const QString why = result[QStringLiteral("isDownload")].toBool()
                                ? QStringLiteral("it is a download, which is not taken (%1)").arg(errorText)
                                : errorText;
        fail(Failure::PageLoadFailed, QStringLiteral("Could not load %1: %2").arg(m_address, why));
        return;
    }
    m_loaderId = result[QStringLiteral("loaderId")].toString();
    // The answer comes before the new document commits; frameNavigated says when it has. A
    // navigation within the document (only the fragment changes) has no loader and no commit.
    if (m_loaderId.isEmpty()) {
        m_loaderId = m_documentLoader;
        m_state = State::Committed;
    } else if (m_loaderId == m_documentLoader) {
        m_state = State::Committed;
    }
}

void ChromiumView::mainFrameNavigated(const QJsonObject& frame)
{
    const QString loader = frame[QStringLiteral("loaderId")].toString();
    m_documentLoader = loader;
    switch (m_state) {
    case State::Pending:
        if (!m_loaderId.isEmpty() && loader == m_loaderId) {
            if (frame.contains(QStringLiteral("unreachableUrl")))
                fail(Failure::PageLoadFailed,
                     QStringLiteral("Could not load %1: the page could not be reached").arg(m_address));
            else
                m_state = State::Committed;
        }
        break;
    case State::Committed:
    case State::Stopped:
        if (loader == m_loaderId)
            break;
        // The page moved on by itself (a script or a refresh): its new document is the one we hold.
        m_loaderId = loader;
        forgetReadiness();
        m_state = State::Committed;
        restoreViewSize();
        break;
    case State::Empty:
    case State::Failed:
        break;
    }
}

void ChromiumView::handleEvent(const QString& method, const QJsonObject& params)
{
    if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params[QStringLiteral("frame")].toObject();
        if (!frame.contains(QStringLiteral("parentId")))
            mainFrameNavigated(frame);
    } else if (method == QLatin1String("Page.loadEventFired")) {
        // The committed document has loaded: no need to ask it again.
        if (m_state == State::Committed)
            markComplete();
    } else if (method == QLatin1String("Fetch.requestPaused")) {
        // A printed document fetches nothing.
        m_browser->post(QStringLiteral("Fetch.failRequest"),
                        {{QStringLiteral("requestId"), params[QStringLiteral("requestId")]},
                         {QStringLiteral("errorReason"), QStringLiteral("BlockedByClient")}},
                        m_sessionId);
    } else if (method.startsWith(QLatin1String("Network."))) {
        networkEvent(method, params);
    } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
        // Nobody sees the page: an alert, confirm, prompt or "leave page?" is answered with OK.
        m_browser->post(QStringLiteral("Page.handleJavaScriptDialog"),
                        {{QStringLiteral("accept"), true},
                         {QStringLiteral("promptText"), params[QStringLiteral("defaultPrompt")].toString()}},
                        m_sessionId);
    } else if (method == QLatin1String("Inspector.targetCrashed")) {
        const QString reason = QStringLiteral("The page %1 crashed the browser's renderer").arg(m_address);
        if (m_state != State::Empty && m_state != State::Failed)
            fail(Failure::PageLost, reason);
        m_contextId = 0;
        // A crashed page answers nothing: the calls waiting on it end now, not at their deadline.
        m_browser->abandonSessionCalls(m_sessionId, reason);
    } else if (method == QLatin1String("Inspector.detached")) {
        targetLost();
    }
}

void ChromiumView::browserLost(const QString& reason, bool unexpectedly)
{
    forgetTarget(unexpectedly ? Failure::PageLost : Failure::BrowserFailure, reason);
}

void ChromiumView::browserDestroyed()
{
    m_browser = nullptr;
    if (m_state != State::Failed)
        fail(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
}

void ChromiumView::targetLost()
{
    if (m_browser && !m_sessionId.isEmpty()) {
        m_browser->removeSession(m_sessionId);
        m_browser->abandonSessionCalls(m_sessionId, QStringLiteral("The page of %1 was closed").arg(m_address));
    }
    forgetTarget(Failure::BrowserFailure, QStringLiteral("The page of %1 was closed").arg(m_address));
}

void ChromiumView::forgetTarget(int number, const QString& reason)
{
    m_targetReady = false;
    m_sessionId.clear();
    m_targetId.clear();
    m_targetGeneration = 0;
    m_contextId = 0;
    // A load that had already failed keeps its own reason.
    if (m_state != State::Empty && m_state != State::Failed)
        fail(number, reason);
}

int ChromiumView::readyState()
{
    if (m_browser)
        m_browser->pump();
    switch (m_state) {
    case State::Empty:
        return 0;
    case State::Pending:
        return readyLoading;
    case State::Stopped:
    case State::Failed:
        return Complete;
    case State::Committed:
        break;
    }
    if (m_complete)
        return Complete;
    probeReadyState();
    return m_lastProbed;
}

void ChromiumView::forgetReadiness()
{
    m_complete = false;
    m_settling = Settling::NetworkQuiet;
    m_nextProbe = {};
    m_probing = false; // an answer still due is about another document
    m_lastProbed = readyLoading;
}

void ChromiumView::probeReadyState()
{
    // Asked without waiting: a page busy in a long script answers late or never, and the caller
    // polls on. The answer counts only for the document it was asked of.
    const auto now = Clock::now();
    if (m_probing || now < m_nextProbe || !m_browser)
        return;
    m_nextProbe = now + probeInterval;
    m_probing = true;
    postInWorld(QStringLiteral("document.readyState"), false, [this](bool ok, const QJsonValue& value) {
        m_probing = false;
        if (!ok || m_state != State::Committed)
            return;
        const QString state = value.toString();
        if (state == QLatin1String("complete"))
            markComplete();
        else
            m_lastProbed = state == QLatin1String("interactive") ? readyInteractive : readyLoading;
    });
}

void ChromiumView::postInWorld(const QString& expression, bool awaitPromise, WorldAnswer handler)
{
    const std::weak_ptr<int> alive = m_alive;
    const int serial = m_serial;
    const QString loader = m_loaderId;
    const auto current = [this, alive, serial, loader] {
        return !alive.expired() && serial == m_serial && loader == m_loaderId;
    };
    const auto evaluate = [this, expression, awaitPromise, handler, current](int context) {
        if (!m_browser) {
            handler(false, {});
            return;
        }
        m_browser->post(QStringLiteral("Runtime.evaluate"),
                        {{QStringLiteral("expression"), expression},
                         {QStringLiteral("contextId"), context},
                         {QStringLiteral("returnByValue"), true},
                         {QStringLiteral("awaitPromise"), awaitPromise}},
                        m_sessionId, [this, handler, current](const ChromiumBrowser::Reply& reply) {
                            if (!current())
                                return;
                            if (!reply.ok)
                                m_contextId = 0; // most likely the document went away under the world
                            const bool ok = reply.ok && !reply.result.contains(QStringLiteral("exceptionDetails"));
                            handler(ok, reply.result[QStringLiteral("result")][QStringLiteral("value")]);
                        });
    };
    if (!m_browser) {
        handler(false, {});
        return;
    }
    if (m_contextId != 0 && m_contextLoader == m_loaderId) {
        evaluate(m_contextId);
        return;
    }
    m_browser->post(
        QStringLiteral("Page.createIsolatedWorld"),
        {{QStringLiteral("frameId"), m_frameId}, {QStringLiteral("worldName"), QStringLiteral("quiltpage")}},
        m_sessionId, [this, current, loader, evaluate, handler](const ChromiumBrowser::Reply& reply) {
            if (!current())
                return;
            if (!reply.ok) {
                handler(false, {});
                return;
            }
            m_contextId = reply.result[QStringLiteral("executionContextId")].toInt();
            m_contextLoader = loader;
            evaluate(m_contextId);
        });
}

void ChromiumView::markComplete()
{
    if (m_complete)
        return;
    m_complete = true;
    m_completeAt = Clock::now();
    m_settling = Settling::NetworkQuiet;
}

void ChromiumView::networkEvent(const QString& method, const QJsonObject& params)
{
    const QString requestId = params[QStringLiteral("requestId")].toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        // A redirect goes on under the same id: still the same request. The tab's icon is fetched by
        // the browser for itself once the page has loaded: the page is not waiting for it.
        if (m_requestsInFlight.contains(requestId) ||
            (params[QStringLiteral("type")].toString() == QLatin1String("Other") &&
             params[QStringLiteral("initiator")][QStringLiteral("type")].toString() == QLatin1String("other")))
            return;
        m_requestsInFlight.insert(requestId);
        m_requestedAddresses.insert(requestId,
                                    params[QStringLiteral("request")][QStringLiteral("url")].toString());
        m_lastNetworkActivity = Clock::now();
        if (m_settling == Settling::Revealing)
            ++m_requestsSinceReveal;
    } else if (method == QLatin1String("Network.responseReceived")) {
        const QString type = params[QStringLiteral("type")].toString();
        const QJsonObject response = params[QStringLiteral("response")].toObject();
        if (type == QLatin1String("Document")) {
            // A document's request goes by the id of its loader.
            const int status = response[QStringLiteral("status")].toInt();
            if (status >= 400)
                m_failedDocuments.insert(requestId, QStringLiteral("%1 %2").arg(status).arg(
                                                        response[QStringLiteral("statusText")].toString()).trimmed());
            return;
        }
        if (!m_loadOptions.keepPictures || type != QLatin1String("Image"))
            return;
        const ReceivedPicture picture{requestId, response[QStringLiteral("mimeType")].toString()};
        // By the address the page asked for (a picture's currentSrc) and by the one that answered.
        for (const QString& address :
             {m_requestedAddresses.value(requestId), response[QStringLiteral("url")].toString()}) {
            if (!address.isEmpty() && !m_receivedPictures.contains(address))
                m_receivedPictures.insert(address, picture);
        }
    } else if (method == QLatin1String("Network.loadingFinished") || method == QLatin1String("Network.loadingFailed")) {
        if (!m_requestsInFlight.remove(requestId))
            return;
        m_lastNetworkActivity = Clock::now();
        const bool failed = method == QLatin1String("Network.loadingFailed");
        for (auto picture = m_receivedPictures.begin(); picture != m_receivedPictures.end();) {
            if (picture->requestId != requestId) {
                ++picture;
            } else if (failed) {
                picture = m_receivedPictures.erase(picture);
            } else {
                picture->size = static_cast<qint64>(params[QStringLiteral("encodedDataLength")].toDouble());
                ++picture;
            }
        }
    }
}

bool ChromiumView::networkQuiet(Clock::time_point now) const
{
    return m_requestsInFlight.size() <= quietRequestsInFlight && now - m_lastNetworkActivity >= networkQuietWindow;
}

void ChromiumView::setLoadOptions(const LoadOptions& options)
{
    m_loadOptions = options;
}

bool ChromiumView::isSettled()
{
    if (readyState() != Complete)
        return false;
    if (m_state != State::Committed)
        return true; // failed or stopped: nothing more will come
    advanceSettling();
    return m_settling == Settling::Settled;
}

void ChromiumView::advanceSettling()
{
    const auto now = Clock::now();
    switch (m_settling) {
    case Settling::NetworkQuiet:
        if (!networkQuiet(now) && now < m_completeAt + m_loadOptions.settleLimit)
            return;
        if (m_loadOptions.settleLimit.count() <= 0 || m_loadOptions.revealLimit.count() <= 0) {
            m_settling = Settling::Settled;
            return;
        }
        m_settling = Settling::Measuring;
        m_revealStartedAt = now;
        measureForReveal();
        return;
    case Settling::Measuring:
        // A page that does not answer keeps its place; it is read as it stands.
        if (now >= m_revealStartedAt + m_loadOptions.revealLimit)
            m_settling = Settling::Settled;
        return;
    case Settling::Revealing:
        if (now < m_revealStartedAt + m_loadOptions.revealLimit &&
            (!m_revealFramesShown || (m_requestsSinceReveal > 0 && !networkQuiet(now))))
            return;
        endReveal();
        m_settling = Settling::Settled;
        return;
    case Settling::Settled:
        return;
    }
}

void ChromiumView::measureForReveal()
{
    postInWorld(revealMeasures, false, [this](bool ok, const QJsonValue& measures) {
        if (m_settling != Settling::Measuring || m_state != State::Committed)
            return;
        const QJsonObject sizes = measures.toObject();
        // Nothing waits to be shown, or all of it is in view already.
        if (!ok || !sizes[QStringLiteral("waiting")].toBool() ||
            sizes[QStringLiteral("height")].toDouble() <= sizes[QStringLiteral("viewport")].toDouble())
            m_settling = Settling::Settled;
        else
            reveal(sizes);
    });
}

void ChromiumView::reveal(const QJsonObject& measures)
{
    // Made as tall as the page for a moment, the view shows every picture of it: lazy ones load, and
    // scripts that swap pictures in when they come into view do so.
    m_scrollPosition = {{QStringLiteral("x"), measures[QStringLiteral("x")]},
                        {QStringLiteral("y"), measures[QStringLiteral("y")]}};
    const int height = std::min(tallestReveal, static_cast<int>(measures[QStringLiteral("height")].toDouble()));
    m_browser->post(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                    {{QStringLiteral("width"), measures[QStringLiteral("width")].toInt()},
                     {QStringLiteral("height"), height},
                     {QStringLiteral("deviceScaleFactor"), 0},
                     {QStringLiteral("mobile"), false}},
                    m_sessionId);
    m_revealed = true;
    m_settling = Settling::Revealing;
    m_requestsSinceReveal = 0;
    m_revealFramesShown = false;
    postInWorld(revealFrames, true, [this](bool, const QJsonValue&) { m_revealFramesShown = true; });
}

bool ChromiumView::restoreViewSize()
{
    if (!m_revealed || !m_browser)
        return false;
    m_browser->post(QStringLiteral("Emulation.clearDeviceMetricsOverride"), {}, m_sessionId);
    m_revealed = false;
    return true;
}

void ChromiumView::endReveal()
{
    if (!restoreViewSize())
        return;
    postInWorld(QStringLiteral("scrollTo(%1, %2)")
                    .arg(m_scrollPosition[QStringLiteral("x")].toDouble())
                    .arg(m_scrollPosition[QStringLiteral("y")].toDouble()),
                false, [](bool, const QJsonValue&) {});
}

void ChromiumView::stop()
{
    if (m_browser)
        m_browser->pump();
    if (m_state == State::Pending) {
        fail(Failure::PageLoadFailed,
             QStringLiteral("Could not load %1: timed out (the load was stopped before the page arrived)")
                 .arg(m_address));
    } else if (m_state == State::Committed) {
        m_state = State::Stopped;
    } else {
        return;
    }
    if (!m_browser || m_sessionId.isEmpty())
        return;
    // A page still busy in script would not answer the read that follows: its scripts are stopped
    // for good (or they would go on at the next timer) and the one running is ended. The next
    // navigation lets scripts run again.
    m_browser->post(QStringLiteral("Emulation.setScriptExecutionDisabled"), {{QStringLiteral("value"), true}},
                    m_sessionId);
    m_scriptsStopped = true;
    endReveal();
    m_browser->post(QStringLiteral("Runtime.terminateExecution"), {}, m_sessionId);
    m_browser->post(QStringLiteral("Page.stopLoading"), {}, m_sessionId);
}

void ChromiumView::requireDocument()
{
    if (m_browser)
        m_browser->pump();
    switch (m_state) {
    case State::Empty:
        throw Failure(Failure::ObjectMissing, QStringLiteral("No page has been loaded in this view"));
    case State::Pending:
        throw Failure(Failure::ObjectMissing, QStringLiteral("The page %1 has not arrived yet").arg(m_address));
    case State::Failed:
        throw Failure(m_failureNumber, m_failure);
    case State::Committed:
    case State::Stopped:
        break;
    }
    // The error page a server sent is not the page that was asked for.
    if (const auto failed = m_failedDocuments.constFind(m_loaderId); failed != m_failedDocuments.cend())
        throw Failure(Failure::PageLoadFailed,
                      QStringLiteral("Could not load %1: the server answered %2").arg(m_address, *failed));
    if (!m_browser)
        throw Failure(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
}

void ChromiumView::setDeadline(std::chrono::steady_clock::time_point deadline)
{
    m_deadline = deadline;
}

Failure ChromiumView::documentGone() const
{
    // The browser's own words ("Cannot find context with specified id") would tell a reader nothing.
    return Failure(Failure::BrowserFailure,
                   QStringLiteral("The page %1 went away while it was being read (it moved on to another document)")
                       .arg(m_address));
}

std::chrono::milliseconds ChromiumView::documentCallTimeout()
{
    const std::chrono::milliseconds own = m_browser->callTimeout();
    if (!m_deadline || m_state != State::Committed)
        return own; // a stopped page runs no script that could keep it from answering
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - Clock::now());
    if (left.count() > 0)
        return std::min(left, own);
    stop();
    return own;
}

int ChromiumView::worldContext()
{
    if (m_contextId != 0 && m_contextLoader == m_loaderId)
        return m_contextId;
    const ChromiumBrowser::Reply reply = m_browser->callForReply(
        QStringLiteral("Page.createIsolatedWorld"),
        {{QStringLiteral("frameId"), m_frameId}, {QStringLiteral("worldName"), QStringLiteral("quiltpage")}},
        m_sessionId, documentCallTimeout());
    if (!reply.ok)
        throw documentGone();
    m_contextId = reply.result[QStringLiteral("executionContextId")].toInt();
    m_contextLoader = m_loaderId;
    return m_contextId;
}

QJsonValue ChromiumView::runInDocument(const QString& function, const QJsonArray& arguments, bool awaitPromise)
{
    requireDocument();
    try {
        return callInWorld(function, arguments, awaitPromise);
    } catch (const Failure& failure) {
        requireDocument(); // a page lost under the call says so
        // Busy in script past its deadline: stopped, the page answers as it stands.
        if (failure.number() != Failure::BrowserTimeout || !m_deadline || m_state != State::Committed)
            throw;
        stop();
        return callInWorld(function, arguments, awaitPromise);
    }
}

QJsonValue ChromiumView::callInWorld(const QString& function, const QJsonArray& arguments, bool awaitPromise)
{
    for (int attempt = 0;; ++attempt) {
        const int context = worldContext();
        const ChromiumBrowser::Reply reply = m_browser->callForReply(QStringLiteral("Runtime.callFunctionOn"),
                                                                     {{QStringLiteral("functionDeclaration"), function},
                                                                      {QStringLiteral("arguments"), arguments},
                                                                      {QStringLiteral("executionContextId"), context},
                                                                      {QStringLiteral("returnByValue"), true},
                                                                      {QStringLiteral("awaitPromise"), awaitPromise}},
                                                                     m_sessionId, documentCallTimeout());
        // The state may have changed while we waited (the browser died, the page crashed).
        requireDocument();
        if (!reply.ok) {
            // A world dies with its document; a page that moved on gets a new one, once.
            const bool retry = attempt == 0;
            m_contextId = 0;
            if (retry)
                continue;
            throw documentGone();
        }
        const QJsonObject exception = reply.result[QStringLiteral("exceptionDetails")].toObject();
        if (!exception.isEmpty()) {
            QString text = exception[QStringLiteral("exception")][QStringLiteral("description")].toString();
            if (text.isEmpty())
                text = exception[QStringLiteral("text")].toString();
            throw Failure(Failure::BrowserFailure,
                          QStringLiteral("The document of %1 could not be used: %2").arg(m_address, text));
        }
        return reply.result[QStringLiteral("result")][QStringLiteral("value")];
    }
}

PageRead ChromiumView::read(const ReadOptions& options)
{
    QJsonObject request{{QStringLiteral("mainOnly"), options.mainOnly},
                        {QStringLiteral("forShaping"), options.forShaping},
                        {QStringLiteral("loadedAddress"), m_loadedAddress}};
    if (options.pictures)
        request.insert(QStringLiteral("inline"), inlinedPictures(*options.pictures, options.mainOnly));
    const QJsonObject read =
        runInDocument(bodyMarkupFunction(), {QJsonObject{{QStringLiteral("value"), request}}}).toObject();
    if (read.isEmpty())
        throw Failure(Failure::ObjectMissing, QStringLiteral("The document of %1 has no body").arg(m_address));
    PageRead page{read[QStringLiteral("markup")].toString(), read[QStringLiteral("title")].toString(),
                  read[QStringLiteral("addresses")].toVariant().toStringList(),
                  read[QStringLiteral("names")].toVariant().toStringList()};
    page.heading = read[QStringLiteral("heading")].toString();
    static const QHash<QString, Reference::Kind> kinds = {{QStringLiteral("name"), Reference::Name},
                                                          {QStringLiteral("fragment"), Reference::Fragment},
                                                          {QStringLiteral("list"), Reference::NameList},
                                                          {QStringLiteral("css"), Reference::CssUrls},
                                                          {QStringLiteral("link"), Reference::Link}};
    for (const QJsonValue& found : read[QStringLiteral("references")].toArray())
        page.references.append({kinds.value(found[QStringLiteral("kind")].toString()),
                                found[QStringLiteral("at")].toInteger(), found[QStringLiteral("length")].toInteger(),
                                found[QStringLiteral("value")].toString(), found[QStringLiteral("inAttribute")].toBool(),
                                found[QStringLiteral("linkTarget")].toString(),
                                found[QStringLiteral("fragment")].toString()});
    return page;
}

QJsonObject ChromiumView::inlinedPictures(const PictureInlining& inlining, bool mainOnly)
{
    const QJsonValue listed = runInDocument(
        bodyMarkupFunction(),
        {QJsonObject{{QStringLiteral("value"),
                      QJsonObject{{QStringLiteral("pictures"), true}, {QStringLiteral("mainOnly"), mainOnly}}}}});
    if (!listed.isArray())
        throw Failure(Failure::ObjectMissing, QStringLiteral("The document of %1 has no body").arg(m_address));
    QJsonObject inlined;
    QHash<QString, QJsonObject> resources; // the document's resources, by address, once asked for
    bool resourcesListed = false;
    for (const QJsonValue& picture : listed.toArray()) {
        const QString address = picture[QStringLiteral("address")].toString();
        QString why = QStringLiteral("the page could not show it");
        QString data;
        if (!picture[QStringLiteral("broken")].toBool()) {
            if (!resourcesListed && !m_receivedPictures.contains(address)) {
                const QJsonObject tree = m_browser->call(QStringLiteral("Page.getResourceTree"), {}, m_sessionId);
                for (const QJsonValue& resource : tree[QStringLiteral("frameTree")][QStringLiteral("resources")].toArray())
                    resources.insert(resource[QStringLiteral("url")].toString(), resource.toObject());
                resourcesListed = true;
            }
            data = pictureData(address, resources, inlining.maxBytes, why);
        }
        if (!data.isEmpty())
            inlined.insert(address, data);
        else if (inlining.kept)
            inlining.kept(address, why);
    }
    return inlined;
}

LoadingView::PageLinks ChromiumView::links()
{
    const QJsonObject found = runInDocument(QStringLiteral(
        "function() {"
        "  const links = [];"
        "  const walk = root => {"
        "    for (const element of root.querySelectorAll('*')) {"
        "      if ((element.localName === 'a' || element.localName === 'area') && element.hasAttribute('href') &&"
        "          element.namespaceURI === 'http://www.w3.org/1999/xhtml')"
        "        links.push(element.href);"
        "      if (element.shadowRoot)"
        "        walk(element.shadowRoot);"
        "    }"
        "  };"
        "  walk(document);"
        "  return {address: document.URL, links};"
        "}"),
                                              {})
                                  .toObject();
    PageLinks links{found[QStringLiteral("address")].toString(), {}};
    for (const QJsonValue& link : found[QStringLiteral("links")].toArray())
        links.links.append(link.toString());
    return links;
}

void ChromiumView::printToPdf(const QString& html, const PrintOptions& options,
                              const std::function<void(QByteArrayView)>& write)
{
    if (!m_browser)
        throw Failure(Failure::BrowserFailure, QStringLiteral("The browser has been shut down"));
    m_browser->pump();
    m_browser->ensureRunning();
    ensureTarget();
    // The document is made here, not loaded: it runs nothing and fetches nothing.
    ++m_serial;
    m_state = State::Stopped;
    m_address = QStringLiteral("the joined page");
    m_contextId = 0;
    m_browser->call(QStringLiteral("Emulation.setScriptExecutionDisabled"), {{QStringLiteral("value"), true}},
                    m_sessionId);
    m_scriptsStopped = true;
    const QJsonArray everything{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}};
    m_browser->call(QStringLiteral("Fetch.enable"), {{QStringLiteral("patterns"), everything}}, m_sessionId);
    m_browser->call(QStringLiteral("Page.setDocumentContent"),
                    {{QStringLiteral("frameId"), m_frameId}, {QStringLiteral("html"), html}}, m_sessionId);
    m_loaderId = m_documentLoader;
    // Its pictures are decoded, and its fonts loaded, before it is printed.
    runInDocument(QStringLiteral("function() { return Promise.all([document.fonts.ready,"
                                 " ...[...document.images].map(image => image.decode().catch(() => null))])"
                                 " .then(() => true); }"),
                  {}, true);
    // A long document takes long to print; the browser still has to answer in the end.
    const auto printing = std::max(m_browser->callTimeout(), std::chrono::milliseconds(std::chrono::minutes(10)));
    const ChromiumBrowser::Reply printed =
        m_browser->callForReply(QStringLiteral("Page.printToPDF"),
                                {{QStringLiteral("printBackground"), true},
                                 {QStringLiteral("paperWidth"), options.paperWidth},
                                 {QStringLiteral("paperHeight"), options.paperHeight},
                                 {QStringLiteral("generateDocumentOutline"), true},
                                 {QStringLiteral("generateTaggedPDF"), true},
                                 {QStringLiteral("transferMode"), QStringLiteral("ReturnAsStream")}},
                                m_sessionId, printing);
    if (!printed.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser could not print the joined page: %1").arg(printed.errorMessage));
    const QString stream = printed.result[QStringLiteral("stream")].toString();
    for (bool end = false; !end;) {
        const QJsonObject piece = m_browser->call(
            QStringLiteral("IO.read"), {{QStringLiteral("handle"), stream}, {QStringLiteral("size"), 4 * 1024 * 1024}},
            m_sessionId);
        const QString data = piece[QStringLiteral("data")].toString();
        write(piece[QStringLiteral("base64Encoded")].toBool() ? QByteArray::fromBase64(data.toLatin1())
                                                              : data.toUtf8());
        end = piece[QStringLiteral("eof")].toBool();
    }
    m_browser->post(QStringLiteral("IO.close"), {{QStringLiteral("handle"), stream}}, m_sessionId);
}

QString ChromiumView::pictureData(const QString& picture, const QHash<QString, QJsonObject>& resources,
                                  qint64 maxBytes, QString& why)
{
    const QString limit = QStringLiteral("it is larger than %1")
                              .arg(QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
    // The responses the page received hold every picture it loaded; the resource tree, which does
    // not list them all, holds those that came from elsewhere (the memory cache of an earlier load).
    ChromiumBrowser::Reply reply;
    QString type;
    const auto received = m_receivedPictures.constFind(picture);
    if (received != m_receivedPictures.constEnd()) {
        if (received->size > maxBytes) {
            why = limit;
            return {};
        }
        reply = m_browser->callForReply(QStringLiteral("Network.getResponseBody"),
                                        {{QStringLiteral("requestId"), received->requestId}}, m_sessionId,
                                        m_browser->callTimeout());
        type = received->mimeType;
    } else {
        const QJsonObject resource = resources.value(picture);
        if (resource.isEmpty() || resource[QStringLiteral("type")].toString() != QLatin1String("Image")) {
            why = QStringLiteral("the page did not load it");
            return {};
        }
        if (resource[QStringLiteral("failed")].toBool() || resource[QStringLiteral("canceled")].toBool()) {
            why = QStringLiteral("the page could not load it");
            return {};
        }
        if (resource[QStringLiteral("contentSize")].toDouble() > static_cast<double>(maxBytes)) {
            why = limit;
            return {};
        }
        reply = m_browser->callForReply(QStringLiteral("Page.getResourceContent"),
                                        {{QStringLiteral("frameId"), m_frameId}, {QStringLiteral("url"), picture}},
                                        m_sessionId, m_browser->callTimeout());
        type = resource[QStringLiteral("mimeType")].toString();
    }
    if (!reply.ok) {
        why = QStringLiteral("its bytes could not be read (%1)").arg(reply.errorMessage);
        return {};
    }
    const bool base64Encoded = reply.result[QStringLiteral("base64Encoded")].toBool();
    // Network.getResponseBody names it body, Page.getResourceContent content.
    const QString content = reply.result[reply.result.contains(QStringLiteral("body")) ? QStringLiteral("body")
                                                                                       : QStringLiteral("content")]
                                .toString();
    const QString base64 = base64Encoded ? content : QString::fromLatin1(content.toUtf8().toBase64());
    // Four characters of base64 for every three bytes.
    if (base64.size() / 4 * 3 > maxBytes) {
        why = limit;
        return {};
    }
    if (type.isEmpty())
        type = QStringLiteral("application/octet-stream");
    return QStringLiteral("data:%1;base64,%2").arg(type, base64);
}

QJsonValue ChromiumView::evaluate(const QString& expression)
{
    requireDocument();
    const ChromiumBrowser::Reply reply = m_browser->callForReply(QStringLiteral("Runtime.evaluate"),
                                                                 {{QStringLiteral("expression"), expression},
                                                                  {QStringLiteral("contextId"), worldContext()},
                                                                  {QStringLiteral("returnByValue"), true}},
                                                                 m_sessionId, m_browser->callTimeout());
    if (!reply.ok)
        throw Failure(Failure::BrowserFailure,
                      QStringLiteral("The browser refused the expression: %1").arg(reply.errorMessage));
    const QJsonObject exception = reply.result[QStringLiteral("exceptionDetails")].toObject();
    if (!exception.isEmpty())
        throw Failure(Failure::BrowserFailure, exception[QStringLiteral("text")].toString());
    return reply.result[QStringLiteral("result")][QStringLiteral("value")];
}
