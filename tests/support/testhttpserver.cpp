/*
 * Runs a small HTTP/1.1 server for tests on a thread of its own. The constructor starts that
 * thread, creates a QTcpServer on it and blocks until it has tried to listen. Each accepted socket
 * gets a Connection, which parses requests out of its buffer and answers them through a lookup
 * into the Shared state. Shared holds the pages, the handlers and the request log behind one
 * mutex, so the test's thread may set pages and read the log while the server's thread serves. The
 * destructor deletes everything under the context object on the server's thread before ending that
 * thread.
 */
#include "support/testhttpserver.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>

// Page adds nothing to Response; pages stores this private type, while callers pass and receive
// plain Responses converted through the base.
struct TestHttpServer::Page : TestHttpServer::Response
{
};

// State shared by the test's thread and the server's thread; each access holds mutex, and every
// lookup keeps its own shared_ptr copy, so the state outlives any connection that uses it.
struct TestHttpServer::Shared
{
    mutable QMutex mutex;
    QHash<QString, Page> pages;
    QHash<QString, TestHttpServer::Handler> handlers;
    QStringList requested;
};

namespace {

// A head that grows past this size without reaching its blank line is answered with 431.
constexpr qsizetype maximumHeadSize = 64 * 1024;

// Status codes not listed here get the generic phrase Status, so the status line always has its
// three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 204:
        return QByteArrayLiteral("No Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    default:
        return QByteArrayLiteral("Status");
    }
}

// Drops the query: "/a?b=1" gives "/a", and a target without '?' is returned whole.
QString pathOf(const QByteArray& target)
{
    const qsizetype query = target.indexOf('?');
    return QString::fromLatin1(query < 0 ? target : target.left(query));
}

// One client connection: requests are answered in order, one at a time, so a delayed answer
// holds up only the requests behind it on the same connection.
class Connection
{
public:
    using Lookup = std::function<std::optional<TestHttpServer::Response>(const TestHttpServer::Request& request)>;

    Connection(QTcpSocket* socket, Lookup lookup) : m_socket(socket), m_lookup(std::move(lookup)) {}

    // Called on each readyRead; bytes accumulate in m_buffer because a request may arrive in
    // pieces, or several may arrive at once.
    void readMore()
    {
        m_buffer += m_socket->readAll();
        process();
    }

    // Answers as many complete requests as the buffer holds, stopping at an incomplete one, while
    // an answer is pending (m_busy), or once the socket is gone or no longer connected.
    void process()
    {
        while (!m_busy && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_buffer.size() > maximumHeadSize)
                    answerError(431);
                return;
            }
            // Each line is trimmed after the split, which drops the \r of every CRLF.
            const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            // The request line must be exactly method, target and version, as in "GET /a
            // HTTP/1.1"; anything else gets 400 and ends the connection.
            if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
                answerError(400);
                return;
            }
            qsizetype contentLength = 0;
            QByteArray connection;
            QByteArray cookie;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                // A value that does not parse as a number becomes 0, so the request is treated as
                // having no body.
                if (name == "content-length")
                    contentLength = value.toLongLong();
                else if (name == "connection")
                    connection = value.toLower();
                else if (name == "cookie")
                    cookie = value;
                else if (name == "transfer-encoding") {
                    answerError(400); // no chunked request bodies here
                    return;
                }
            }
            // A negative length would put the end of the body before the end of the head, so it is
            // refused.
            if (contentLength < 0) {
                answerError(400);
                return;
            }
            // For example, a head ending at offset 40 with Content-Length 10 needs 40 + 4 + 10 =
            // 54 buffered bytes.
            if (m_buffer.size() < headEnd + 4 + contentLength)
                return; // the rest of the body is still on its way
            const QByteArray body = m_buffer.mid(headEnd + 4, contentLength);
            // The request is removed from the buffer before it is answered, so the next pass of
            // the loop starts at the following request.
            m_buffer.remove(0, headEnd + 4 + contentLength);

            const QByteArray method = requestLine.at(0);
            const bool http11 = requestLine.at(2) == "HTTP/1.1";
            // HTTP/1.1 keeps the connection open unless the client says close; HTTP/1.0 closes it
            // unless the client asks for keep-alive.
            const bool keepAlive = http11 ? !connection.contains("close") : connection.contains("keep-alive");
            const std::optional<TestHttpServer::Response> found =
                m_lookup({requestLine.at(0), requestLine.at(1), cookie, body});
            // With no handler and no page, a 404 is sent and the loop goes on to the next buffered
            // request.
            if (!found) {
                TestHttpServer::Response missing;
                missing.status = 404;
                missing.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
                missing.body = QByteArrayLiteral("Not found");
                answer(missing, method == "HEAD", keepAlive);
                continue;
            }
            const TestHttpServer::Response& response = *found;
            // A hanging response sets m_busy and nothing ever clears it, so later requests on this
            // socket stay unanswered.
            if (response.hang) {
                m_busy = true;
                return;
            }
            if (response.delay.count() > 0) {
                m_busy = true;
                // The socket is the timer's context, so the callback is dropped if the socket goes
                // first; the lambda copies what it needs because the loop's locals are gone when
                // it fires.
                QTimer::singleShot(response.delay, m_socket, [this, response, method, keepAlive] {
                    m_busy = false;
                    answer(response, method == "HEAD", keepAlive);
                    process();
                });
                return;
            }
            answer(response, method == "HEAD", keepAlive);
        }
    }

private:
    // Writes the whole response in one write; the status line says HTTP/1.1 whatever version the
    // client used.
    void answer(const TestHttpServer::Response& response, bool head, bool keepAlive)
    {
        if (!m_socket)
            return;
        // 204, 304 and 1xx answers carry no Content-Type, no Content-Length and no body.
        const bool noBody =
            response.status == 204 || response.status == 304 || (response.status >= 100 && response.status < 200);
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        if (!response.contentType.isEmpty() && !noBody)
            out += "Content-Type: " + response.contentType + "\r\n";
        if (!noBody) {
            // An unfinished response announces a million bytes more than it sends, so a 5-byte
            // body is announced as 1000005 and the client keeps waiting.
            const qsizetype announced = response.body.size() + (response.unfinished ? 1000000 : 0);
            out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        }
        for (const auto& [name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        // An unfinished response never closes the socket; m_busy is set instead, so nothing more
        // is written on it.
        const bool closing = !keepAlive && !response.unfinished;
        out += closing ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "Cache-Control: no-store\r\n\r\n";
        // HEAD gets the same headers, including the full Content-Length, but no body.
        if (!head && !noBody)
            out += response.body;
        m_socket->write(out);
        if (response.unfinished)
            m_busy = true;
        else if (closing)
            m_socket->disconnectFromHost();
    }

    // An error answer is sent with keepAlive false, so the socket is closed, and m_busy stops any
    // further parsing.
    void answerError(int status)
    {
        TestHttpServer::Response error;
        error.status = status;
        error.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
        error.body = reasonPhrase(status);
        answer(error, false, false);
        m_busy = true;
    }

    QPointer<QTcpSocket> m_socket;
    Lookup m_lookup;
    QByteArray m_buffer;
    bool m_busy = false;
};

} // namespace

// The setup runs through a blocking queued call, so the constructor returns only after listening
// has been tried; that is also why the lambda may write to the local port by reference.
TestHttpServer::TestHttpServer() : m_shared(std::make_shared<Shared>())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();

    const std::shared_ptr<Shared> shared = m_shared;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_context,
        [this, shared, &port] {
            auto* server = new QTcpServer(m_context);
            // If listening fails, port stays 0 and nothing is served.
            if (!server->listen(QHostAddress::LocalHost, 0)) {
                qWarning("TestHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(server->errorString()));
                return;
            }
            port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [server, shared] {
                // Several connections may be pending at one signal, so all of them are taken.
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    // Runs on the server's thread with the mutex held: it logs the path without
                    // its query, then tries a handler for that path, then a page for the full
                    // target, then a page for the path alone.
                    const auto lookup = [shared](const Request& request) -> std::optional<Response> {
                        QMutexLocker locker(&shared->mutex);
                        const QByteArray& target = request.target;
                        const QString path = pathOf(target);
                        shared->requested.append(path);
                        if (const auto handler = shared->handlers.constFind(path); handler != shared->handlers.cend())
                            return (*handler)(request);
                        // With pages set for "/a?x=1" and "/a", a request for "/a?x=1" gets the
                        // first, and one for "/a?x=2" falls back to the second.
                        auto page = shared->pages.constFind(QString::fromLatin1(target));
                        if (page == shared->pages.constEnd())
                            page = shared->pages.constFind(path);
                        if (page == shared->pages.constEnd())
                            return std::nullopt;
                        return static_cast<const Response&>(*page);
                    };
                    // The connection lives as long as its socket's signal connections, so as the socket.
                    auto connection = std::make_shared<Connection>(socket, lookup);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [connection] { connection->readMore(); });
                    // On disconnect the socket is deleted later on its own thread, and the
                    // Connection is released along with its signal connections.
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        },
        Qt::BlockingQueuedConnection);
    m_port = port;
}

TestHttpServer::~TestHttpServer()
{
    // Sockets and timers belong to the server's thread: they go there, then the thread ends.
    QMetaObject::invokeMethod(
        m_context, [this] { qDeleteAll(m_context->children()); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // m_context is deleted only after its thread has stopped, so no event can reach it while it is
    // destroyed.
    delete m_context;
    delete m_thread;
}

void TestHttpServer::setPage(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    setResponse(path, response);
}

void TestHttpServer::setDelayedPage(const QString& path, const QByteArray& body, std::chrono::milliseconds delay)
{
    Response response;
    response.body = body;
    response.delay = delay;
    setResponse(path, response);
}

void TestHttpServer::setHangingPage(const QString& path)
{
    Response response;
    response.hang = true;
    setResponse(path, response);
}

void TestHttpServer::setResponse(const QString& path, const Response& response)
{
    QMutexLocker locker(&m_shared->mutex);
    Page page;
    static_cast<Response&>(page) = response;
    // A later call for the same path replaces the earlier page.
    m_shared->pages.insert(path, page);
}

void TestHttpServer::setHandler(const QString& path, Handler handler)
{
    QMutexLocker locker(&m_shared->mutex);
    // A handler for a path is looked up before any page, so it wins over a page set for the same
    // path, whichever was set first.
    m_shared->handlers.insert(path, std::move(handler));
}

QString TestHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

quint16 TestHttpServer::port() const
{
    return m_port;
}

int TestHttpServer::requestCount(const QString& path) const
{
    QMutexLocker locker(&m_shared->mutex);
    // The argument loses its query the same way, so requestCount("/a?x=1") counts every request
    // for "/a".
    return static_cast<int>(m_shared->requested.count(pathOf(path.toLatin1())));
}

QStringList TestHttpServer::requestedPaths() const
{
    QMutexLocker locker(&m_shared->mutex);
    // The list is copied while the lock is held, so requests that arrive later do not change the
    // returned list.
    return m_shared->requested;
}
