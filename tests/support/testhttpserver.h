#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QThread;
class QTcpServer;

// An HTTP/1.1 server on 127.0.0.1 (a free port) that serves pages set by the test. It runs on a
// thread of its own, so it answers while the test's thread blocks on a browser call. Connections
// may be kept alive or closed by either side; several are served at once, and a delayed or hanging
// answer holds up only its own connection.
class TestHttpServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("text/html; charset=utf-8"); // empty: no such header
        QList<QPair<QByteArray, QByteArray>> headers;                           // more header lines
        QByteArray body;
        std::chrono::milliseconds delay{0}; // the answer starts only after it
        bool hang = false;                  // the request is accepted and never answered
        // The headers announce more than the body: it is sent, and the response never finishes.
        bool unfinished = false;
    };

    // A request as the server received it, for a page that answers each one anew.
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray cookie; // the Cookie header, if any
        QByteArray body;
    };
    using Handler = std::function<Response(const Request&)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // path starts with '/' and may carry a query, which then must match too (otherwise the path
    // alone is looked up). Unknown paths answer 404 with a short body.
    void setPage(const QString& path, const QByteArray& body,
                 const QByteArray& contentType = QByteArrayLiteral("text/html; charset=utf-8"));
    // Answers only after the delay has passed.
    void setDelayedPage(const QString& path, const QByteArray& body, std::chrono::milliseconds delay);
    // Accepts the request and never answers.
    void setHangingPage(const QString& path);
    void setResponse(const QString& path, const Response& response);
    // Answers each request of the path (whatever its query) with what the handler makes of it, on the
    // server's thread.
    void setHandler(const QString& path, Handler handler);

    QString url(const QString& path) const; // "http://127.0.0.1:<port><path>"
    quint16 port() const;
    int requestCount(const QString& path) const; // requests of that path (queries not counted apart)
    QStringList requestedPaths() const;          // every request's path, without its query, in arrival order

private:
    struct Page;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread; owns the server and its connections
    quint16 m_port = 0;
};
