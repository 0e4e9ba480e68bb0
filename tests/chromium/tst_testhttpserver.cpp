#include "support/testhttpserver.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Reads one response (head and Content-Length body) from the socket, blocking up to 10 s.
QByteArray readResponse(QTcpSocket& socket, QByteArray& buffer)
{
    // The clock caps the total wait at 10 s across all reads in this call, not per read.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The buffer is checked before waiting, so a response already read along with an earlier
        // one is returned without touching the socket.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            qsizetype length = 0;
            // Header names are matched case-insensitively. A response without Content-Length keeps
            // length 0, so for example a 204 response ends at its blank line.
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            for (const QByteArray& line : lines) {
                // "content-length:" is 15 characters, so mid(15) is the value: "Content-Length:
                // 5\r" trims to "5" and gives 5.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // Example: with headEnd 40 and length 5, the whole response is 40 + 4 + 5 = 49 bytes,
            // counting the blank line's CRLF CRLF.
            if (buffer.size() >= headEnd + 4 + length) {
                const QByteArray response = buffer.left(headEnd + 4 + length);
                // Only this response is removed, so bytes of the next one stay in the buffer for
                // the next call.
                buffer.remove(0, response.size());
                return response;
            }
        }
        // On timeout or socket failure the result is an empty array. The wait passed on is what
        // remains of the 10 s.
        if (clock.elapsed() > 10000 || !socket.waitForReadyRead(10000 - static_cast<int>(clock.elapsed())))
            return {};
        buffer += socket.readAll();
    }
}

QByteArray statusLine(const QByteArray& response)
{
    // Without a CRLF, indexOf gives -1 and left(-1) returns the whole response.
    return response.left(response.indexOf("\r\n"));
}

QByteArray bodyOf(const QByteArray& response)
{
    // The body starts 4 bytes past the head's end, after the blank line.
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

} // namespace

class TestTestHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersRequestsOnAKeptAliveConnection();
    void closesWhenTheClientAsks();
    void answersUnknownPathsWith404();
    void aDelayedOrHangingAnswerHoldsUpOnlyItsConnection();
    void sendsTheStatusAndHeadersSet();
    void countsRequestsByPath();
};

void TestTestHttpServer::answersRequestsOnAKeptAliveConnection()
{
    TestHttpServer server;
    server.setPage(QStringLiteral("/a"), "first");
    server.setPage(QStringLiteral("/b"), "second");
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(5000));
    // Two requests in one write: answered in order on the same connection.
    socket.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray buffer;
    const QByteArray first = readResponse(socket, buffer);
    const QByteArray second = readResponse(socket, buffer);
    QCOMPARE(statusLine(first), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(bodyOf(first), QByteArray("first"));
    QVERIFY(first.contains("Connection: keep-alive\r\n"));
    QCOMPARE(bodyOf(second), QByteArray("second"));
    // The connection must still be open after both answers, since neither request asked to close.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

void TestTestHttpServer::closesWhenTheClientAsks()
{
    TestHttpServer server;
    server.setPage(QStringLiteral("/a"), "page");
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray buffer;
    const QByteArray response = readResponse(socket, buffer);
    QCOMPARE(bodyOf(response), QByteArray("page"));
    QVERIFY(response.contains("Connection: close\r\n"));
    // QTRY polls the event loop for up to 5 s until the server has closed its end.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
}

void TestTestHttpServer::answersUnknownPathsWith404()
{
    TestHttpServer server;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /missing?x=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray buffer;
    // No page was set, so any path, with its query or without, gets 404.
    QCOMPARE(statusLine(readResponse(socket, buffer)), QByteArray("HTTP/1.1 404 Not Found"));
}

void TestTestHttpServer::aDelayedOrHangingAnswerHoldsUpOnlyItsConnection()
{
    TestHttpServer server;
    // The 60 s delay outlasts every wait in this test, so /slow never answers while the test runs.
    server.setDelayedPage(QStringLiteral("/slow"), "slow", 60s);
    server.setHangingPage(QStringLiteral("/hang"));
    server.setPage(QStringLiteral("/fast"), "fast");
    QTcpSocket slow;
    QTcpSocket hanging;
    slow.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    hanging.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(slow.waitForConnected(5000));
    QVERIFY(hanging.waitForConnected(5000));
    slow.write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    hanging.write("GET /hang HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(slow.waitForBytesWritten(5000));
    QVERIFY(hanging.waitForBytesWritten(5000));
    // The fast request is sent only once the server has seen /hang, so both other requests are
    // pending when it arrives.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(QStringLiteral("/hang")), 1, 5000);

    QTcpSocket fast;
    fast.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(fast.waitForConnected(5000));
    // An HTTP/1.0 request with no Host. readResponse stops at Content-Length, so the test does not
    // depend on the server closing.
    fast.write("GET /fast HTTP/1.0\r\n\r\n");
    QByteArray buffer;
    QCOMPARE(bodyOf(readResponse(fast, buffer)), QByteArray("fast"));
    // Neither pending connection got any bytes while the fast one was answered.
    QCOMPARE(slow.bytesAvailable(), 0);
    QCOMPARE(hanging.bytesAvailable(), 0);
}

void TestTestHttpServer::sendsTheStatusAndHeadersSet()
{
    TestHttpServer server;
    TestHttpServer::Response download;
    download.contentType = "application/octet-stream";
    download.headers = {{"Content-Disposition", "attachment; filename=\"a.bin\""}};
    download.body = "data";
    server.setResponse(QStringLiteral("/download"), download);
    TestHttpServer::Response empty;
    empty.status = 204;
    server.setResponse(QStringLiteral("/empty"), empty);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /download HTTP/1.1\r\nHost: x\r\n\r\nGET /empty HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray buffer;
    const QByteArray first = readResponse(socket, buffer);
    QVERIFY(first.contains("Content-Type: application/octet-stream\r\n"));
    QVERIFY(first.contains("Content-Disposition: attachment; filename=\"a.bin\"\r\n"));
    QCOMPARE(bodyOf(first), QByteArray("data"));
    const QByteArray second = readResponse(socket, buffer);
    QCOMPARE(statusLine(second), QByteArray("HTTP/1.1 204 No Content"));
    QVERIFY(!second.contains("Content-Length"));
}

void TestTestHttpServer::countsRequestsByPath()
{
    TestHttpServer server;
    server.setPage(QStringLiteral("/a"), "a");
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(
        "GET /a?1 HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\nGET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray buffer;
    for (int i = 0; i < 3; ++i)
        QVERIFY(!readResponse(socket, buffer).isEmpty());
    QCOMPARE(server.requestCount(QStringLiteral("/a")), 2);
    QCOMPARE(server.requestCount(QStringLiteral("/b")), 1);
    // requestedPaths keeps the order of arrival, duplicates included.
    QCOMPARE(server.requestedPaths(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/a")}));
    QCOMPARE(server.url(QStringLiteral("/a")), QStringLiteral("http://127.0.0.1:%1/a").arg(server.port()));
}

QTEST_GUILESS_MAIN(TestTestHttpServer)
#include "tst_testhttpserver.moc"
