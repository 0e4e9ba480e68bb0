/*
 * Tests MessageFramer, which takes bytes in pieces of any size and gives back each NUL-ended
 * message without its NUL, keeping an unfinished tail whose size pendingSize reports. Each test
 * appends pieces and, after each one, takes messages until takeMessage returns false, the same
 * loop the DevTools browser thread uses.
 */
#include "platform/chromium/messageframer.h"

#include <QTest>

class TestMessageFramer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsWhereverThePiecesEnd_data();
    void splitsWhereverThePiecesEnd();
    void keepsAnUnfinishedMessage();
    void takesAHugeMessageArrivingInPipePieces();
};

void TestMessageFramer::splitsWhereverThePiecesEnd_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QList<QByteArray>>("expected");

    // The length is given explicitly because the literal holds NULs: 8 + 1 + 14 + 1 + 2 + 1 = 27
    // bytes.
    const QByteArray three = QByteArray("{\"id\":1}\0{\"method\":\"a\"}\0{}\0", 27);
    const QList<QByteArray> threeMessages = {"{\"id\":1}", "{\"method\":\"a\"}", "{}"};
    QTest::addRow("all at once") << three << int(three.size()) << threeMessages;
    QTest::addRow("byte by byte") << three << 1 << threeMessages;
    QTest::addRow("pieces of 5") << three << 5 << threeMessages;
    // A piece of 9 ends right on the first NUL, at byte 8.
    QTest::addRow("piece ends on the NUL") << three << 9 << threeMessages;
    // A leading NUL yields an empty message; pieces of 2 split the stream as a NUL plus x, then
    // the final NUL.
    QTest::addRow("empty message") << QByteArray("\0x\0", 3) << 2 << QList<QByteArray>{"", "x"};
    // Multi-byte UTF-8 sent one byte at a time must come out whole, byte for byte.
    QTest::addRow("non-ASCII bytes") << QByteArray("\xc3\xa9t\xc3\xa9\0", 6) << 1
                                     << QList<QByteArray>{"\xc3\xa9t\xc3\xa9"};
}

void TestMessageFramer::splitsWhereverThePiecesEnd()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pieceSize);
    QFETCH(QList<QByteArray>, expected);

    MessageFramer framer;
    QList<QByteArray> taken;
    for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
        // The last piece is cut to what is left of the stream.
        framer.append(stream.constData() + at, std::min<qsizetype>(pieceSize, stream.size() - at));
        QByteArray message;
        while (framer.takeMessage(message))
            taken.append(message);
    }
    QCOMPARE(taken, expected);
    // A stream that ends on a NUL leaves nothing pending.
    QCOMPARE(framer.pendingSize(), 0);
}

void TestMessageFramer::keepsAnUnfinishedMessage()
{
    MessageFramer framer;
    // Fourteen bytes: one eight-byte message, its NUL, and five bytes of the next, which stay
    // pending.
    framer.append("{\"id\":2}\0{\"id\"", 14);
    QByteArray message;
    QVERIFY(framer.takeMessage(message));
    QCOMPARE(message, QByteArray("{\"id\":2}"));
    QVERIFY(!framer.takeMessage(message));
    QCOMPARE(framer.pendingSize(), 5);
    // The rest of the second message and its NUL complete it.
    framer.append(":3}\0", 4);
    QVERIFY(framer.takeMessage(message));
    QCOMPARE(message, QByteArray("{\"id\":3}"));
}

void TestMessageFramer::takesAHugeMessageArrivingInPipePieces()
{
    // A 25 MB reply followed by a short event, in the 64 KB pieces a pipe delivers.
    QByteArray huge(25 * 1024 * 1024, 'x');
    // Every 4099th byte is set to a letter, so a piece lost, repeated or moved would change the
    // content.
    for (qsizetype i = 0; i < huge.size(); i += 4099)
        huge[i] = static_cast<char>('a' + i % 26);
    QByteArray stream = huge;
    stream.append('\0');
    stream.append("{}", 2);
    stream.append('\0');

    MessageFramer framer;
    QList<QByteArray> taken;
    constexpr qsizetype piece = 64 * 1024;
    // The 25 MB message is exactly 400 pieces of 64 KB; the 401st piece holds the last 4 bytes:
    // its NUL, the short message and that message's NUL.
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        framer.append(stream.constData() + at, std::min(piece, stream.size() - at));
        QByteArray message;
        while (framer.takeMessage(message))
            taken.append(message);
    }
    QCOMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0), huge);
    QCOMPARE(taken.at(1), QByteArray("{}"));
}

QTEST_GUILESS_MAIN(TestMessageFramer)
#include "tst_messageframer.moc"
