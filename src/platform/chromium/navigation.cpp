#include "platform/chromium/navigation.h"

#include "platform/failure.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace {

// While a page loads its load event says when it is complete; asking the page itself competes with
// its loading for the renderer's main thread, so it is asked at most this often.
constexpr std::chrono::milliseconds probeInterval{200};

constexpr int readyEmpty = 0;
constexpr int readyLoading = 1;
constexpr int readyInteractive = 3;
constexpr int readyComplete = 4;

// The browser's network error (net::ERR_CONNECTION_REFUSED) in words, with the code after them for
// a search; a code without words of its own stays as it is.
QString inWords(const QString& error, const QUrl& address)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("net::ERR_CONNECTION_REFUSED"), QStringLiteral("the connection was refused")},
        {QStringLiteral("net::ERR_CONNECTION_RESET"), QStringLiteral("the connection was reset")},
        {QStringLiteral("net::ERR_CONNECTION_CLOSED"), QStringLiteral("the server closed the connection")},
        {QStringLiteral("net::ERR_CONNECTION_FAILED"), QStringLiteral("the connection failed")},
        {QStringLiteral("net::ERR_CONNECTION_TIMED_OUT"), QStringLiteral("the connection timed out")},
        {QStringLiteral("net::ERR_TIMED_OUT"), QStringLiteral("the server did not answer in time")},
        {QStringLiteral("net::ERR_EMPTY_RESPONSE"), QStringLiteral("the server answered nothing")},
        {QStringLiteral("net::ERR_INVALID_RESPONSE"), QStringLiteral("the server's answer could not be read")},
        {QStringLiteral("net::ERR_INVALID_HTTP_RESPONSE"), QStringLiteral("the server's answer could not be read")},
        {QStringLiteral("net::ERR_ADDRESS_UNREACHABLE"), QStringLiteral("the server cannot be reached")},
        {QStringLiteral("net::ERR_NETWORK_CHANGED"), QStringLiteral("the network changed during the load")},
        {QStringLiteral("net::ERR_INTERNET_DISCONNECTED"), QStringLiteral("there is no network connection")},
        {QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), QStringLiteral("no server of that name was found")},
        {QStringLiteral("net::ERR_NAME_RESOLUTION_FAILED"), QStringLiteral("the server's name could not be looked up")},
        {QStringLiteral("net::ERR_PROXY_CONNECTION_FAILED"), QStringLiteral("the proxy server cannot be reached")},
        {QStringLiteral("net::ERR_TOO_MANY_REDIRECTS"), QStringLiteral("the page redirects without end")},
        {QStringLiteral("net::ERR_SSL_PROTOCOL_ERROR"), QStringLiteral("no secure connection could be made")},
        {QStringLiteral("net::ERR_CERT_AUTHORITY_INVALID"),
         QStringLiteral("the site's certificate is not from an authority the browser trusts")},
        {QStringLiteral("net::ERR_CERT_COMMON_NAME_INVALID"),
         QStringLiteral("the site's certificate is for another name")},
        {QStringLiteral("net::ERR_CERT_DATE_INVALID"),
         QStringLiteral("the site's certificate has expired or is not yet valid")},
        {QStringLiteral("net::ERR_FILE_NOT_FOUND"), QStringLiteral("there is no such file")},
        {QStringLiteral("net::ERR_ACCESS_DENIED"), QStringLiteral("the file cannot be read")},
        {QStringLiteral("net::ERR_INVALID_URL"), QStringLiteral("the address is not valid")},
        {QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME"),
         QStringLiteral("the browser does not know addresses of that kind")},
        {QStringLiteral("net::ERR_DISALLOWED_URL_SCHEME"),
         QStringLiteral("the browser does not open addresses of that kind")},
        {QStringLiteral("net::ERR_BLOCKED_BY_CLIENT"), QStringLiteral("the browser blocked it")},
        {QStringLiteral("net::ERR_BLOCKED_BY_ADMINISTRATOR"), QStringLiteral("a policy of the browser blocked it")},
        {QStringLiteral("net::ERR_BLOCKED_BY_RESPONSE"), QStringLiteral("the site does not allow it to be loaded so")},
        {QStringLiteral("net::ERR_ABORTED"), QStringLiteral("the load ended without a page")},
    };
    if (error == u"net::ERR_UNSAFE_PORT")
        return QStringLiteral("the browser does not load pages on port %1 (%2)").arg(address.port()).arg(error);
    const auto found = words.constFind(error);
    return found == words.constEnd() ? error : QStringLiteral("%1 (%2)").arg(*found, error);
}

} // namespace

Navigation::Navigation(PageChannel& channel, SteadyNow now) : m_channel(channel), m_now(std::move(now)) {}

QString Navigation::fixUpAddress(const QString& address)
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

Navigation::Begun Navigation::begin(const QString& address)
{
    ++m_serial;
    m_state = State::Pending;
    m_loaderId.clear();
    forgetReadiness();
    m_failureNumber = 0;
    m_failure.clear();
    m_failedDocuments.clear();
    m_unreachedDocuments.clear();
    m_answers.clear();
    m_dropped = false;
    const QString fixed = fixUpAddress(address);
    m_address =
        fixed.isEmpty() ? (address.isEmpty() ? QStringLiteral("\"\"") : address) : QUrl(fixed).toDisplayString();
    m_loadedAddress = fixed;
    if (fixed.isEmpty())
        fail(Failure::PageLoadFailed, QStringLiteral("Could not load %1: the address is not valid").arg(m_address));
    return {m_serial, fixed};
}

void Navigation::fail(int number, const QString& description)
{
    if (m_state == State::Empty || m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_failureNumber = number;
    m_failure = description;
}

void Navigation::answered(int serial, const DevToolsReply& reply, bool browserShutDown)
{
    if (serial != m_serial || m_state != State::Pending)
        return; // superseded, stopped, or already failed
    if (!reply.ok) {
        // No answer at all means the page or the browser went away; an error answer is about the
        // address (an invalid URL, for one).
        if (reply.errorCode == 0)
            fail(browserShutDown ? Failure::BrowserFailure : Failure::PageLost, reply.errorMessage);
        else
            fail(Failure::PageLoadFailed, QStringLiteral("Could not load %1: %2").arg(m_address, reply.errorMessage));
        return;
    }
    const QString errorText = reply.result[QStringLiteral("errorText")].toString();
    if (!errorText.isEmpty()) {
        // Downloads and answers without a page (204) end the navigation as net::ERR_ABORTED.
        // A connection lost on the way may be there again when asked once more.
        static const QStringList droppedErrors{
            QStringLiteral("net::ERR_CONNECTION_RESET"), QStringLiteral("net::ERR_CONNECTION_CLOSED"),
            QStringLiteral("net::ERR_CONNECTION_ABORTED"), QStringLiteral("net::ERR_EMPTY_RESPONSE"),
            QStringLiteral("net::ERR_NETWORK_CHANGED")};
        m_dropped = droppedErrors.contains(errorText);
        const QString why = reply.result[QStringLiteral("isDownload")].toBool()
                                ? QStringLiteral("it is a download, which is not taken (%1)").arg(errorText)
                                : inWords(errorText, QUrl(m_loadedAddress));
        fail(Failure::PageLoadFailed, QStringLiteral("Could not load %1: %2").arg(m_address, why));
        return;
    }
    m_loaderId = reply.result[QStringLiteral("loaderId")].toString();
    // The answer comes before the new document commits; frameNavigated says when it has. A
    // navigation within the document (only the fragment changes) has no loader and no commit.
    if (m_loaderId.isEmpty()) {
        m_loaderId = m_documentLoader;
        m_state = State::Committed;
    } else if (m_loaderId == m_documentLoader) {
        m_state = State::Committed;
    }
}

bool Navigation::frameNavigated(const QJsonObject& frame)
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
        return false;
    case State::Committed:
    case State::Stopped:
        if (loader == m_loaderId)
            return false;
        // The page moved on by itself (a script or a refresh): its new document is the one we hold,
        // unless it is the browser's own page for one that could not be loaded.
        if (frame.contains(QStringLiteral("unreachableUrl"))) {
            const QUrl unreached(frame[QStringLiteral("unreachableUrl")].toString());
            const QString error = m_unreachedDocuments.value(loader);
            fail(Failure::PageLoadFailed,
                 QStringLiteral("Could not load %1: it went on to %2, which could not be loaded: %3")
                     .arg(m_address, unreached.toDisplayString(),
                          error.isEmpty() ? QStringLiteral("it could not be reached") : inWords(error, unreached)));
            return false;
        }
        m_loaderId = loader;
        forgetReadiness();
        m_state = State::Committed;
        return true;
    case State::Empty:
    case State::Failed:
        return false;
    }
    return false;
}

void Navigation::loadEventFired()
{
    // The committed document has loaded: no need to ask it again.
    if (m_state == State::Committed)
        markComplete();
}

void Navigation::documentResponse(const QString& loader, const QJsonObject& response)
{
    const int status = response[QStringLiteral("status")].toInt();
    if (status >= 400)
        m_failedDocuments.insert(
            loader,
            QStringLiteral("%1 %2").arg(status).arg(response[QStringLiteral("statusText")].toString()).trimmed());
    // Header names come as the server wrote them.
    const QJsonObject headers = response[QStringLiteral("headers")].toObject();
    const auto header = [&headers](QLatin1String name) {
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value().toString().trimmed();
        }
        return QString();
    };
    m_answers.insert(loader, {.status = status,
                              .retryAfter = header(QLatin1String("Retry-After")),
                              .etag = header(QLatin1String("ETag")),
                              .lastModified = header(QLatin1String("Last-Modified"))});
}

LoadingView::ServerAnswer Navigation::serverAnswer() const
{
    if (m_dropped)
        return {.dropped = true};
    return m_answers.value(m_loaderId);
}

void Navigation::documentFailed(const QString& loader, const QString& errorText)
{
    m_unreachedDocuments.insert(loader, errorText);
}

bool Navigation::stop()
{
    if (m_state == State::Pending) {
        fail(Failure::PageLoadFailed,
             QStringLiteral("Could not load %1: timed out (the load was stopped before the page arrived)")
                 .arg(m_address));
        return false;
    }
    if (m_state != State::Committed)
        return false;
    m_state = State::Stopped;
    return true;
}

int Navigation::readyState()
{
    switch (m_state) {
    case State::Empty:
        return readyEmpty;
    case State::Pending:
        return readyLoading;
    case State::Stopped:
    case State::Failed:
        return readyComplete;
    case State::Committed:
        break;
    }
    if (m_complete)
        return readyComplete;
    probeReadyState();
    return m_lastProbed;
}

void Navigation::forgetReadiness()
{
    m_complete = false;
    m_nextProbe = {};
    m_probing = false; // an answer still due is about another document
    m_lastProbed = readyLoading;
}

void Navigation::markComplete()
{
    if (m_complete)
        return;
    m_complete = true;
    m_completeAt = m_now();
}

void Navigation::probeReadyState()
{
    // Asked without waiting: a page busy in a long script answers late or never, and the caller
    // polls on. The answer counts only for the document it was asked of.
    const auto now = m_now();
    if (m_probing || now < m_nextProbe)
        return;
    m_nextProbe = now + probeInterval;
    m_probing = true;
    const int serial = m_serial;
    const QString loader = m_loaderId;
    m_channel.runScript(PageScript::ReadyState, {}, false, [this, serial, loader](bool ok, const QJsonValue& value) {
        if (serial != m_serial || loader != m_loaderId)
            return;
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

void Navigation::requireDocument(bool errorPageToo) const
{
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
    if (errorPageToo)
        return;
    if (const auto failed = m_failedDocuments.constFind(m_loaderId); failed != m_failedDocuments.cend())
        throw Failure(Failure::PageLoadFailed,
                      QStringLiteral("Could not load %1: the server answered %2").arg(m_address, *failed));
}
