/*
 * Tests the list-file import. readListFile reads a file or device chunk by chunk through
 * ListFileReader, which turns bytes into lines and hands each line to a callback.
 * Main::LoadListFile appends those lines to a ListItems and shows a box when the path is not a
 * readable file. The fixtures are text files in the folder named by QUILTPAGE_TEST_DATA, each
 * paired with its expected lines. Generated inputs check line ends and UTF-8 decoding against a
 * plain reference split. The remaining tests cover open and read failures, a full list, and the
 * file, stream and line length limits.
 */
#include "platform/failure.h"
#include "platform/listitems.h"
#include "platform/messageboxes.h"
#include "sources/listfile.h"
#include "sources/listfilereader.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A list held in a QStringList. With a capacity set, adding beyond it fails as a full list would.
class StringListItems : public ListItems
{
public:
    // Starts with the given items and no capacity, so add never fails until setCapacity is called.
    explicit StringListItems(QStringList items = {}) : m_items(std::move(items)) {}

    QStringList items() const { return m_items; }
    void setCapacity(int capacity) { m_capacity = capacity; }

    int count() const override { return static_cast<int>(m_items.size()); }
    QString text(int position) const override
    {
        // Positions are 1-based; requireListPosition is given the allowed range 1 to count().
        requireListPosition(position, 1, count());
        return m_items.at(position - 1);
    }
    void setText(int position, const QString& text) override
    {
        requireListPosition(position, 1, count());
        m_items[position - 1] = text;
    }
    void add(const QString& text) override
    {
        // With a capacity set, the add that would go past it throws Overflow and leaves the list
        // unchanged. The capacity counts every item, those given to the constructor included.
        if (m_capacity && count() >= *m_capacity)
            throw Failure(Failure::Overflow, u"The list is full"_s);
        m_items.append(text);
    }
    void insert(int position, const QString& text) override
    {
        // Count+1 is allowed here, which appends.
        requireListPosition(position, 1, count() + 1);
        m_items.insert(position - 1, text);
    }
    void remove(int position) override
    {
        requireListPosition(position, 1, count());
        m_items.removeAt(position - 1);
    }
    void clear() override { m_items.clear(); }

private:
    QStringList m_items;
    std::optional<int> m_capacity;
};

// Records every box it is shown, as "text", with " [!]" for the exclamation icon and " / caption"
// for a caption of its own.
class RecordingMessageBoxes : public MessageBoxes
{
public:
    QStringList shown;

    void show(const QString& text, MessageIcon icon, const QString& caption) override
    {
        QString entry = text;
        if (icon == MessageIcon::Exclamation)
            entry += u" [!]"_s;
        if (!caption.isEmpty())
            entry += u" / "_s + caption;
        shown.append(entry);
    }
    // Every question is answered no.
    bool ask(const QString&, const QString&) override { return false; }
};

// A device without a size that gives its data, then fails every read, like a disk that goes bad in
// the middle of a file; or, with endsCleanly, comes to its end like a pipe whose writer closed it.
class StreamDevice : public QIODevice
{
public:
    explicit StreamDevice(QByteArray data, bool endsCleanly = false)
        : m_data(std::move(data)), m_endsCleanly(endsCleanly)
    {
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Once all data is given, the next read ends the stream: 0 for a clean end, otherwise -1
        // with an error string that the reader can pass on.
        if (m_pos == m_data.size()) {
            if (m_endsCleanly)
                return 0;
            setErrorString(u"Input/output error"_s);
            return -1;
        }
        // Gives at most what was asked, so small reader chunks take the data in several reads.
        const qint64 size = qMin(maxSize, static_cast<qint64>(m_data.size() - m_pos));
        memcpy(data, m_data.constData() + m_pos, static_cast<size_t>(size));
        m_pos += size;
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_endsCleanly;
    // Bytes already handed out.
    qsizetype m_pos = 0;
};

// A fixture file's base name and the lines expected from it.
struct Fixture
{
    QString name;
    QStringList items;
};

// Put in the list before each import so that a test can see the lines are appended after it, not
// in its place.
const QString listed = u"http://listed.example/"_s;

// Expected lines per fixture. An LF at the very end gives a final empty line, while a final CR LF
// or CR gives none, as readCrLinesSplitAtLf shows. The bom fixture keeps U+FEFF at the start of
// its first line, invalid UTF-8 becomes U+FFFD, and NULs and duplicates are kept.
QList<Fixture> fixtures()
{
    return {
        {u"crlf"_s, {u"http://a.example/"_s, u"http://b.example/"_s}},
        {u"lf"_s, {u"http://a.example/"_s, u"http://b.example/"_s, u""_s}},
        {u"cr"_s, {u"http://a.example/"_s, u"http://b.example/"_s}},
        {u"mixed"_s, {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s}},
        {u"final-lf-after-crlf"_s, {u"one"_s, u"two"_s, u""_s, u""_s}},
        {u"final-cr"_s, {u"one"_s, u"two"_s}},
        {u"no-final-ending"_s, {u"one"_s, u"two"_s}},
        {u"empty"_s, {}},
        {u"empty-lines"_s, {u"one"_s, u""_s, u""_s, u"two"_s, u""_s, u"three"_s, u""_s, u"four"_s}},
        {u"only-lf"_s, {u""_s, u""_s}},
        {u"only-cr"_s, {u""_s}},
        {u"only-crlf"_s, {u""_s}},
        {u"blanks"_s, {u"  http://a.example/  "_s, u"\thttp://b.example/\t"_s, u" "_s}},
        {u"bom"_s, {u"\uFEFFhttp://a.example/"_s, u"http://b.example/"_s}},
        {u"utf16le"_s, {u"http://a.example/"_s, u"http://b\u00FCcher.example/"_s, u"http://\U0001F600.example/"_s}},
        {u"utf16be"_s, {u"http://a.example/"_s, u"http://b\u00FCcher.example/"_s, u"http://\U0001F600.example/"_s}},
        {u"invalid-utf8"_s,
         {u"http://a\uFFFD.example/"_s, u"\uFFFD"_s, u"\uFFFD\uFFFD"_s, u"\uFFFD"_s,
          u"http://b.example/\uFFFD\uFFFD"_s}},
        {u"nul"_s, {u"http://a\0.example/"_s, u"\0"_s, u"http://b.example/\0"_s}},
        {u"non-ascii"_s,
         {u"http://b\u00FCcher.example/"_s, u"http://\u4F8B\u3048.\u30C6\u30B9\u30C8/"_s,
          u"http://\U0001F600.example/"_s}},
        {u"duplicates"_s, {u"http://a.example/"_s, u"http://a.example/"_s}},
    };
}

// The lines as a reader that knows only CR takes them: up to the next CR or the end of the file, a CR
// and the LF right behind it dropped; then each such line split at its LFs, the last part kept even
// when empty.
QStringList readCrLinesSplitAtLf(const QString& text)
{
    QStringList items;
    qsizetype pos = 0;
    // For "a\nb\r\nc\n", the first line runs to the CR, "a\nb", and the CR LF after it is skipped.
    // The rest, "c\n", has no CR and runs to the end. Splitting gives a, b, c and an empty last
    // part. An empty text gives no lines, and "\r" alone gives one empty line.
    while (pos < text.size()) {
        qsizetype end = text.indexOf(u'\r', pos);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(pos, end - pos);
        pos = end;
        // Skips the CR, and the LF right behind it if there is one; a CR at the very end leaves no
        // empty line after it.
        if (pos < text.size()) {
            ++pos;
            if (pos < text.size() && text[pos] == u'\n')
                ++pos;
        }
        items += line.split(u'\n', Qt::KeepEmptyParts);
    }
    return items;
}

QStringList readInPieces(const QByteArray& bytes, qsizetype pieceSize)
{
    QStringList lines;
    // Each line the reader yields is collected, under the program's own line limit, far above
    // these short inputs.
    ListFileReader reader([&lines](const QString& line) { lines.append(line); }, ListFileLineLimit);
    for (qsizetype pos = 0; pos < bytes.size(); pos += pieceSize)
        reader.addBytes(QByteArrayView(bytes).sliced(pos, qMin(pieceSize, bytes.size() - pos)));
    // finish hands over the last line, the one with no line end after it.
    reader.finish();
    return lines;
}

QString quoted(const QByteArray& bytes)
{
    // Percent-encoding shows CR, LF, NUL and stray bytes as escapes in a failure message.
    return QString::fromLatin1(bytes.toPercentEncoding());
}

int openDescriptorCount()
{
    // Tests compare this count before and after an import, so a descriptor that the import leaves
    // open shows up as a difference.
    return static_cast<int>(
        QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// A file of exactly size bytes: whole lines of addresses, each ending in CR LF, then as many "x" as
// are left over, without a line end.
struct AddressFile
{
    // Each address is 32 characters, so a line with its CR LF is 34 bytes: a size of 1000 gives 29
    // whole lines (986 bytes) and 14 "x".
    explicit AddressFile(qint64 size) : wholeLines(size / lineSize()), rest(size % lineSize()) {}

    static qint64 lineSize() { return address(0).size() + 2; }

    static QString address(qint64 number)
    {
        // The number is zero-padded to seven digits so that every address, and so every line, has
        // the same length.
        return u"http://www.site-%1.example/"_s.arg(number, 7, 10, QLatin1Char('0'));
    }

    QByteArray bytes() const
    {
        QByteArray bytes;
        bytes.reserve(wholeLines * lineSize() + rest);
        for (qint64 i = 0; i < wholeLines; ++i)
            bytes += address(i).toLatin1() + "\r\n";
        bytes += QByteArray(rest, 'x');
        return bytes;
    }

    qint64 lineCount() const { return wholeLines + (rest > 0 ? 1 : 0); }
    // Past the whole lines comes the run of x; a size that is a whole number of lines has no such
    // line.
    QString line(qint64 number) const { return number < wholeLines ? address(number) : QString(rest, u'x'); }

    qint64 wholeLines;
    qint64 rest;
};

// Compares each line handed over with the one the address file has at that place, holding none of them.
class AddressChecker
{
public:
    explicit AddressChecker(const AddressFile& file) : m_file(file) {}

    ListFileReader::LineHandler handler()
    {
        // Only the first mismatch is kept, cut to 80 characters. A line past the file's last line
        // counts as a mismatch.
        return [this](const QString& line) {
            if (m_mismatch.isEmpty() && (m_count >= m_file.lineCount() || line != m_file.line(m_count)))
                m_mismatch = u"line %1 is \"%2\""_s.arg(QString::number(m_count + 1), line.left(80));
            ++m_count;
        };
    }

    qint64 count() const { return m_count; }
    QString mismatch() const { return m_mismatch; }

private:
    // Held by reference, so the AddressFile must outlive the checker; the handler captures this,
    // so the checker must outlive the reading.
    const AddressFile& m_file;
    qint64 m_count = 0;
    QString m_mismatch;
};

} // namespace

class TestListFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void loadsEveryLine_data();
    void loadsEveryLine();
    void readsTheSameInAnyChunkSize_data();
    void readsTheSameInAnyChunkSize();
    void lineEndsMatchReadingUpToCrThenSplittingAtLf_data();
    void lineEndsMatchReadingUpToCrThenSplittingAtLf();
    void utf8DecodesTheSameInAnyPieces();
    void readsAcrossTheDefaultChunkBoundary_data();
    void readsAcrossTheDefaultChunkBoundary();
    void appendsFilesOneAfterAnother();

    void reportsAFileThatIsNotThere_data();
    void reportsAFileThatIsNotThere();
    void failsToOpen_data();
    void failsToOpen();
    void failsWithoutPermission();
    void readErrorKeepsTheItemsAppendedBefore();
    void readErrorOfARealFile();
    void failingAppendEndsTheReading();

    void refusesAFileOverTheSizeLimit_data();
    void refusesAFileOverTheSizeLimit();
    void readsAFileUpToTheSizeLimit_data();
    void readsAFileUpToTheSizeLimit();
    void stopsAStreamPastTheSizeLimit_data();
    void stopsAStreamPastTheSizeLimit();
    void limitsTheLineLength_data();
    void limitsTheLineLength();

private:
    QString fixturePath(const QString& name) const { return m_fixtures.filePath(name + u".txt"_s); }
    QString writeTempFile(const QString& name, const QByteArray& bytes) const;

    QDir m_fixtures;
    QTemporaryDir m_temp;
};

void TestListFile::initTestCase()
{
    // The data folder comes from the environment, so a run without QUILTPAGE_TEST_DATA fails here
    // once instead of in every row.
    const QString data = qEnvironmentVariable("QUILTPAGE_TEST_DATA");
    QVERIFY2(!data.isEmpty(), "QUILTPAGE_TEST_DATA names the tests' data folder");
    m_fixtures = QDir(data + u"/listfiles"_s);
    QVERIFY2(m_fixtures.exists(), qPrintable(m_fixtures.path()));
    QVERIFY(m_temp.isValid());
}

void TestListFile::loadsEveryLine_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("items");
    for (const Fixture& fixture : fixtures())
        QTest::addRow("%s", qPrintable(fixture.name)) << fixturePath(fixture.name) << fixture.items;
}

void TestListFile::loadsEveryLine()
{
    QFETCH(QString, path);
    QFETCH(QStringList, items);
    StringListItems list({listed});
    RecordingMessageBoxes boxes;
    const int descriptors = openDescriptorCount();

    Main::LoadListFile(list, path, boxes);

    // The fixture's lines come after the item already there, and a readable file shows no box.
    QCOMPARE(list.items(), QStringList{listed} + items);
    QCOMPARE(boxes.shown, QStringList());
    // An unchanged descriptor count shows that the file was closed after reading.
    QCOMPARE(openDescriptorCount(), descriptors);
}

void TestListFile::readsTheSameInAnyChunkSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addColumn<QStringList>("items");
    for (const Fixture& fixture : fixtures()) {
        // Small chunk sizes cut CR LF pairs and multi-byte sequences at many different offsets;
        // the lines must not depend on where a chunk ends.
        for (const qsizetype size : {1, 2, 3, 4, 5, 7, 16}) {
            QTest::addRow("%s, chunks of %lld", qPrintable(fixture.name), static_cast<long long>(size))
                << fixturePath(fixture.name) << size << fixture.items;
        }
    }
}

void TestListFile::readsTheSameInAnyChunkSize()
{
    QFETCH(QString, path);
    QFETCH(qsizetype, chunkSize);
    QFETCH(QStringList, items);
    QStringList lines;

    // readListFile is called directly, without LoadListFile, so only the reader and the chunk size
    // are under test.
    readListFile(path, [&lines](const QString& line) { lines.append(line); }, {.chunkSize = chunkSize});

    QCOMPARE(lines, items);
}

void TestListFile::lineEndsMatchReadingUpToCrThenSplittingAtLf_data()
{
    QTest::addColumn<int>("length");
    // Length 8 gives 3 to the 8th, 6561 texts, each fed in every piece size up to its length.
    for (int length = 0; length <= 8; ++length)
        QTest::addRow("every text of %d characters", length) << length;
}

// Every text of this length over "a", CR and LF, fed in pieces of every size.
void TestListFile::lineEndsMatchReadingUpToCrThenSplittingAtLf()
{
    QFETCH(int, length);
    const char alphabet[] = {'a', '\r', '\n'};
    int total = 1;
    for (int i = 0; i < length; ++i)
        total *= 3;

    QString firstMismatch;
    // Stops at the first mismatch so that the failure message names one case.
    for (int n = 0; n < total && firstMismatch.isEmpty(); ++n) {
        QByteArray bytes;
        // The base-3 digits of n pick the characters: with length 2, n = 5 gives digits 2 then 1,
        // the text "\n\r", which reads as two empty lines.
        for (int i = 0, rest = n; i < length; ++i, rest /= 3)
            bytes += alphabet[rest % 3];
        const QStringList expected = readCrLinesSplitAtLf(QString::fromLatin1(bytes));
        // An empty text still gets one run, in pieces of 1, in which the reader sees only finish.
        for (qsizetype piece = 1; piece <= qMax<qsizetype>(1, bytes.size()); ++piece) {
            const QStringList got = readInPieces(bytes, piece);
            if (got != expected) {
                firstMismatch = u"%1 in pieces of %2 gave [%3], not [%4]"_s.arg(quoted(bytes), QString::number(piece),
                                                                                got.join(u'|'), expected.join(u'|'));
                break;
            }
        }
    }
    QCOMPARE(firstMismatch, QString());
}

// Broken and whole sequences, byte-order marks, CRs and LFs in every mix, cut at every place: the
// lines must be those of the whole file decoded at once.
void TestListFile::utf8DecodesTheSameInAnyPieces()
{
    static const char alphabet[] = {'a',    '\r',   '\n',   '\0',   '\xC3', '\xA9', '\xE2',
                                    '\x82', '\xAC', '\xF0', '\x9F', '\x98', '\x80', '\xFF',
                                    '\xC0', '\xEF', '\xBB', '\xBF', '\xED', '\xA0', '\xF5'};
    // A fixed seed makes every run draw the same 4000 texts, so a failure can be repeated.
    QRandomGenerator random(20240607);
    // The reference decodes each text in one go. ConvertInitialBom keeps a leading byte-order mark
    // as a character instead of dropping it, as the bom fixture expects. Stateless makes each call
    // start fresh.
    QStringDecoder wholeFile(QStringConverter::Utf8,
                             QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);

    QString firstMismatch;
    for (int n = 0; n < 4000 && firstMismatch.isEmpty(); ++n) {
        QByteArray bytes;
        // Between 1 and 12 bytes, since bounded leaves out its upper end.
        const int length = random.bounded(1, 13);
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random.bounded(static_cast<int>(sizeof alphabet))];
        const QStringList expected = readCrLinesSplitAtLf(wholeFile(bytes));
        for (qsizetype piece = 1; piece <= bytes.size(); ++piece) {
            const QStringList got = readInPieces(bytes, piece);
            if (got != expected) {
                firstMismatch = u"%1 in pieces of %2 gave %3 lines, not %4: [%5]"_s.arg(
                    quoted(bytes), QString::number(piece), QString::number(got.size()),
                    QString::number(expected.size()), QString::fromLatin1(got.join(u'|').toUtf8().toPercentEncoding()));
                break;
            }
        }
    }
    QCOMPARE(firstMismatch, QString());
}

void TestListFile::readsAcrossTheDefaultChunkBoundary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");
    // The first chunk ends right after "\r" (or inside the character) in every row but the last.
    const QByteArray filler(ListFileChunkSize - 1, 'x');
    const QString fillerText(ListFileChunkSize - 1, u'x');
    // The filler ends one byte short of a chunk, so the CR is the last byte of the first chunk and
    // its LF starts the second. The pair must still end one line, not two.
    QTest::addRow("CR LF cut in two") << filler + "\r\nnext\r\n" << QStringList{fillerText, u"next"_s};
    QTest::addRow("CR at the end of the chunk, text after it")
        << filler + "\rnext" << QStringList{fillerText, u"next"_s};
    // After the split CR LF, the lone LF ends an empty line and leaves a final empty one.
    QTest::addRow("CR LF cut in two, then LF alone") << filler + "\r\n\n" << QStringList{fillerText, u""_s, u""_s};
    // A CR LF that ends the file across the boundary gives no empty line after it.
    QTest::addRow("CR cut from the LF of CR LF, file ends") << filler + "\r\n" << QStringList{fillerText};
    // The euro sign's first byte is the last of the first chunk; the character must be decoded
    // whole, not as replacement characters.
    QTest::addRow("euro sign cut in two") << filler + "\xE2\x82\xAC\r\n" << QStringList{fillerText + u"\u20AC"_s};
    // A lead byte cut off by LF becomes one U+FFFD, and the LF in the next chunk still ends the
    // line.
    QTest::addRow("broken sequence, LF in the next chunk")
        << filler + "\xC3\nnext" << QStringList{fillerText + u"\uFFFD"_s, u"next"_s};
    // 3 + ListFileLineLimit > 2 × ListFileChunkSize, so the longest line, after the three bytes of
    // "z\r\n", reaches into the third chunk.
    static_assert(ListFileLineLimit > 2 * ListFileChunkSize - 3);
    QTest::addRow("longest line read, across three chunks")
        << "z\r\n" + QByteArray(ListFileLineLimit, 'y') + "\r\nz"
        << QStringList{u"z"_s, QString(ListFileLineLimit, u'y'), u"z"_s};
}

void TestListFile::readsAcrossTheDefaultChunkBoundary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    const QString path = m_temp.filePath(u"boundary.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    StringListItems list;
    RecordingMessageBoxes boxes;

    Main::LoadListFile(list, path, boxes);

    QCOMPARE(list.items(), items);
    QCOMPARE(boxes.shown, QStringList());
}

void TestListFile::appendsFilesOneAfterAnother()
{
    StringListItems list({u"http://a.example/"_s});
    RecordingMessageBoxes boxes;

    // The second file's lines follow those of the first, and a repeated address is appended again.
    Main::LoadListFile(list, fixturePath(u"mixed"_s), boxes);
    Main::LoadListFile(list, fixturePath(u"crlf"_s), boxes);

    QCOMPARE(list.items(), (QStringList{u"http://a.example/"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s,
                                        u"http://a.example/"_s, u"http://b.example/"_s}));
    QCOMPARE(boxes.shown, QStringList());
}

void TestListFile::reportsAFileThatIsNotThere_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("missing file") << m_temp.filePath(u"missing.txt"_s);
    QTest::addRow("file in a missing folder") << m_temp.filePath(u"missing/list.txt"_s);
    QTest::addRow("empty path") << QString();
    QTest::addRow("folder") << m_fixtures.path();
    QTest::addRow("folder with a trailing separator") << m_fixtures.path() + u'/';
    QTest::addRow("file with a trailing separator") << fixturePath(u"crlf"_s) + u'/';
    const QString fifo = m_temp.filePath(u"pipe.txt"_s);
    // mkfifo fails on a name that already exists, so a fifo left from an earlier call of this data
    // function is reused; without a fifo the row is left out.
    if (QFile::exists(fifo) || mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
        QTest::addRow("named pipe, which would block the import") << fifo;
}

void TestListFile::reportsAFileThatIsNotThere()
{
    QFETCH(QString, path);
    StringListItems list({listed});
    RecordingMessageBoxes boxes;

    // Each of these paths gives a File not found box, without a throw, and the list stays as it
    // was.
    Main::LoadListFile(list, path, boxes);

    QCOMPARE(boxes.shown, QStringList{u"File not found"_s});
    QCOMPARE(list.items(), QStringList{listed});
}

void TestListFile::failsToOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    // Past the check that the file is there: it vanished, or turned into a folder, in the meantime.
    QTest::addRow("file gone") << m_temp.filePath(u"gone.txt"_s) << int(Failure::FileNotFound);
    // Opening a folder fails with PathAccess, not FileNotFound.
    QTest::addRow("folder") << m_fixtures.path() << int(Failure::PathAccess);
}

void TestListFile::failsToOpen()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    QStringList lines;

    try {
        readListFile(path, [&lines](const QString& line) { lines.append(line); });
        QFAIL("opened");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), number);
        // The description names the path in native separators.
        QVERIFY2(failure.description().contains(QDir::toNativeSeparators(path)), qPrintable(failure.description()));
    }
    QCOMPARE(lines, QStringList());
}

void TestListFile::failsWithoutPermission()
{
    if (geteuid() == 0)
        QSKIP("root reads a file whatever its permissions");
    const QString path = m_temp.filePath(u"locked.txt"_s);
    QVERIFY(QFile::copy(fixturePath(u"crlf"_s), path));
    // With every permission cleared, the file exists but cannot be opened for reading.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    StringListItems list({listed});
    RecordingMessageBoxes boxes;

    try {
        // Unlike a missing file, a file that exists but cannot be opened throws, and no box is
        // shown.
        Main::LoadListFile(list, path, boxes);
        QFAIL("read a file without permission");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(Failure::PermissionDenied));
        QVERIFY2(failure.description().contains(path), qPrintable(failure.description()));
    }
    QCOMPARE(list.items(), QStringList{listed});
    QCOMPARE(boxes.shown, QStringList());
}

void TestListFile::readErrorKeepsTheItemsAppendedBefore()
{
    StreamDevice device("one\r\ntwo\nthr");
    // Unbuffered, so the reader's reads reach readData directly and the error comes right where
    // the data ends.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    StringListItems list({listed});

    try {
        // In chunks of 4 the device gives all 12 bytes, then fails. one and two were handed over
        // by then, while thr never got a line end, so it is not appended.
        readListFile(device, u"/lists/broken.txt"_s, [&list](const QString& line) { list.add(line); },
                     {.chunkSize = 4});
        QFAIL("the read error went unnoticed");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(Failure::PathAccess));
        // The description is the path in quotes followed by the device's error string.
        QCOMPARE(failure.description(), u"Cannot read the list file \"/lists/broken.txt\": Input/output error"_s);
    }
    QCOMPARE(list.items(), (QStringList{listed, u"one"_s, u"two"_s}));
}

// The kernel refuses to read address 0 of this process: a real read error on a file that opens.
void TestListFile::readErrorOfARealFile()
{
    const QString path = u"/proc/self/mem"_s;
    if (!QFile::exists(path))
        QSKIP("no /proc/self/mem here");
    StringListItems list({listed});
    RecordingMessageBoxes boxes;
    const int descriptors = openDescriptorCount();

    try {
        // Opening succeeds, so the failure comes from the read; the list keeps only what was
        // there, and the descriptor is still closed.
        Main::LoadListFile(list, path, boxes);
        QFAIL("the read error went unnoticed");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(Failure::PathAccess));
        QVERIFY2(failure.description().startsWith(u"Cannot read the list file \"/proc/self/mem\": "_s),
                 qPrintable(failure.description()));
    }
    QCOMPARE(list.items(), QStringList{listed});
    QCOMPARE(boxes.shown, QStringList());
    QCOMPARE(openDescriptorCount(), descriptors);
}

void TestListFile::failingAppendEndsTheReading()
{
    StringListItems list({listed});
    // Room for two items besides listed: one and two go in, and three makes add throw Overflow,
    // which ends the reading.
    list.setCapacity(3);
    RecordingMessageBoxes boxes;
    const int descriptors = openDescriptorCount();

    try {
        Main::LoadListFile(list, fixturePath(u"mixed"_s), boxes);
        QFAIL("the full list went unnoticed");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(Failure::Overflow));
    }
    QCOMPARE(list.items(), (QStringList{listed, u"one"_s, u"two"_s}));
    // The file is closed even though the reading ended in a throw.
    QCOMPARE(openDescriptorCount(), descriptors);
}

QString TestListFile::writeTempFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = m_temp.filePath(name);
    QFile file(path);
    // QVERIFY returns from the function and so cannot be used in one that returns a value; qFatal
    // ends the test run instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestListFile::refusesAFileOverTheSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit"); // 0: the program's own
    QTest::addColumn<QString>("description");
    const QString path = m_temp.filePath(u"large.txt"_s);
    // The expected texts give sizes below 1 KB in bytes and larger ones in KB, MB or GB with at
    // most one decimal. One byte over 64 KB reads 64.1 KB, above the limit rather than equal to
    // it.
    const QString text = u"The list file \"%1\" is %2; list files of up to %3 are read."_s;
    QTest::addRow("one byte over 1000 bytes")
        << qint64(1001) << qint64(1000) << text.arg(path, u"1001 bytes"_s, u"1000 bytes"_s);
    QTest::addRow("one byte over 64 KB") << qint64(64 * 1024 + 1) << qint64(64 * 1024)
                                         << text.arg(path, u"64.1 KB"_s, u"64 KB"_s);
    QTest::addRow("3.5 MB over 1 MB") << qint64(7 * 512 * 1024) << qint64(1024 * 1024)
                                      << text.arg(path, u"3.5 MB"_s, u"1 MB"_s);
    QTest::addRow("one byte over the program's limit")
        << ListFileSizeLimit + 1 << qint64(0) << text.arg(path, u"64.1 MB"_s, u"64 MB"_s);
    QTest::addRow("300 MB") << qint64(300) * 1024 * 1024 << qint64(0) << text.arg(path, u"300 MB"_s, u"64 MB"_s);
    QTest::addRow("5 GB") << (qint64(5) << 30) << qint64(0) << text.arg(path, u"5 GB"_s, u"64 MB"_s);
}

// Refused before the first line is appended: the list stays as it was.
void TestListFile::refusesAFileOverTheSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(QString, description);
    const QString path = m_temp.filePath(u"large.txt"_s);
    {
        // Small files hold addresses, so that reading any of them would show in the list; large ones
        // are sparse and take no room.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (size <= 4 * 1024 * 1024)
            QCOMPARE(file.write(AddressFile(size).bytes()), size);
        else
            QVERIFY(file.resize(size));
    }
    // A default ListFileOptions carries the program's limit; only a nonzero limit column replaces
    // it.
    ListFileOptions options;
    if (limit > 0)
        options.maxFileSize = limit;
    StringListItems list({listed});
    RecordingMessageBoxes boxes;
    const int descriptors = openDescriptorCount();

    try {
        Main::LoadListFile(list, path, boxes, options);
        QFAIL("a file over the limit was read");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(Failure::Overflow));
        QCOMPARE(failure.description(), description);
    }
    // The list is untouched and no box is shown: the size is refused as a Failure before any line.
    QCOMPARE(list.items(), QStringList{listed});
    QCOMPARE(boxes.shown, QStringList());
    QCOMPARE(openDescriptorCount(), descriptors);
    QVERIFY(QFile::remove(path));
}

void TestListFile::readsAFileUpToTheSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit"); // 0: the program's own
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addRow("at a limit of 1000 bytes, in chunks of 7") << qint64(1000) << qint64(1000) << qsizetype(7);
    QTest::addRow("at a limit of 990 bytes, whole lines") << qint64(990) << qint64(990) << qsizetype(7);
    // A file exactly at the limit is read whole, whether the chunks are smaller than, equal to or
    // larger than the limit.
    QTest::addRow("at a limit of 1000 bytes, in one chunk larger than it")
        << qint64(1000) << qint64(1000) << qsizetype(4096);
    QTest::addRow("at a limit of 1000 bytes, in chunks of the limit")
        << qint64(1000) << qint64(1000) << qsizetype(1000);
    QTest::addRow("one byte under a limit of 1000 bytes") << qint64(999) << qint64(1000) << qsizetype(7);
    // A file one byte under the program's limit, read in the default chunk size.
    QTest::addRow("one byte under the program's limit") << ListFileSizeLimit - 1 << qint64(0) << ListFileChunkSize;
}

void TestListFile::readsAFileUpToTheSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(qsizetype, chunkSize);
    const AddressFile addresses(size);
    const QString path = writeTempFile(u"limit.txt"_s, addresses.bytes());
    ListFileOptions options;
    if (limit > 0)
        options.maxFileSize = limit;
    options.chunkSize = chunkSize;
    // The checker compares each line as it arrives, so even a file near the program's limit is
    // never held as a list of lines.
    AddressChecker checker(addresses);

    readListFile(path, checker.handler(), options);

    QCOMPARE(checker.mismatch(), QString());
    // Every line must arrive, the partial last run of x included.
    QCOMPARE(checker.count(), addresses.lineCount());
    QVERIFY(QFile::remove(path));
}

void TestListFile::stopsAStreamPastTheSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addColumn<bool>("refused");
    const qint64 limit = 1000;
    for (const qsizetype chunk : {7, 1000, 4096}) {
        // At the limit the stream is read to its end; one byte over and fifty times over are both
        // stopped.
        QTest::addRow("at the limit, chunks of %lld", static_cast<long long>(chunk)) << limit << chunk << false;
        QTest::addRow("one byte over, chunks of %lld", static_cast<long long>(chunk)) << limit + 1 << chunk << true;
        QTest::addRow("far over, chunks of %lld", static_cast<long long>(chunk)) << 50 * limit << chunk << true;
    }
}

// A stream tells no size beforehand: it is stopped as soon as it gives more than the limit, and what
// it gave before that is read as usual.
void TestListFile::stopsAStreamPastTheSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(qsizetype, chunkSize);
    QFETCH(bool, refused);
    const AddressFile addresses(size);
    // With endsCleanly the stream ends without an error after its data, so only the limit can stop
    // it.
    StreamDevice device(addresses.bytes(), true);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    AddressChecker checker(addresses);
    // With maxFileSize 1000, a 1000-byte stream gives 29 whole lines of 34 bytes and 14 x; a
    // longer stream fails once more than 1000 bytes have come.
    const ListFileOptions options{.maxFileSize = 1000, .chunkSize = chunkSize};

    try {
        readListFile(device, u"/lists/stream.txt"_s, checker.handler(), options);
        QVERIFY2(!refused, "a stream over the limit was read to its end");
        QCOMPARE(checker.count(), addresses.lineCount());
    } catch (const Failure& failure) {
        QVERIFY2(refused, qPrintable(failure.description()));
        QCOMPARE(failure.number(), int(Failure::Overflow));
        // A stream's size is unknown beforehand, so the text says larger than the limit instead of
        // giving a size.
        QCOMPARE(
            failure.description(),
            u"The list file \"/lists/stream.txt\" is larger than 1000 bytes; list files of up to 1000 bytes are read."_s);
        // Only lines that lie wholly within the limit.
        QVERIFY2(checker.count() <= AddressFile(1000).wholeLines, qPrintable(QString::number(checker.count())));
    }
    QCOMPARE(checker.mismatch(), QString());
}

void TestListFile::limitsTheLineLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("maxLineLength"); // 0: the program's own
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("failingLine"); // 0: none

    struct Row
    {
        const char* name;
        QByteArray bytes;
        QStringList items;
        int failingLine;
    };
    // With a limit of 10, ten characters is the longest line allowed.
    const QString ten = u"0123456789"_s;
    // Length counts characters, not bytes: ten é take 20 bytes and still fit.
    const QString tenEAcute(10, QChar(0xE9));
    const QByteArray eAcute = "\xC3\xA9";
    // The grinning face is two UTF-16 code units. Five of them make 10 units and fit, and one more
    // character makes 11, which the rows expect to fail.
    const QByteArray grinning = "\xF0\x9F\x98\x80";
    const QList<Row> rows = {
        {"line of the longest length", "0123456789\r\nb", {ten, u"b"_s}, 0},
        {"longest line last, without a line end", "a\n0123456789", {u"a"_s, ten}, 0},
        {"first line one too long", "0123456789a\r\nb", {}, 1},
        {"too long after lines ending in CR LF, CR and LF", "a\r\nb\rc\n0123456789a\nd", {u"a"_s, u"b"_s, u"c"_s}, 4},
        {"empty lines counted", "\n\r\n\r0123456789a", {u""_s, u""_s, u""_s}, 4},
        {"last line too long, without a line end", "a\n0123456789a", {u"a"_s}, 2},
        {"far too long, never ending", "a\n" + QByteArray(5000, 'z'), {u"a"_s}, 2},
        {"ten two-byte characters", eAcute.repeated(10) + "\n", {tenEAcute, u""_s}, 0},
        {"eleven two-byte characters", eAcute.repeated(11) + "\n", {}, 1},
        {"five characters of two code units", grinning.repeated(5), {QString::fromUtf8(grinning.repeated(5))}, 0},
        {"five characters of two code units and one more", grinning.repeated(5) + "a", {}, 1},
    };
    for (const Row& row : rows) {
        // Chunks of 1, 3 and 11 cut lines and characters at different offsets; 4096 takes each
        // whole input at once.
        for (const qsizetype chunk : {1, 3, 11, 4096}) {
            QTest::addRow("%s, chunks of %lld", row.name, static_cast<long long>(chunk))
                << row.bytes << qsizetype(10) << chunk << row.items << row.failingLine;
        }
    }
    QTest::addRow("one character over the program's longest line")
        << "a\r\n" + QByteArray(ListFileLineLimit + 1, 'y') + "\r\nb" << qsizetype(0) << ListFileChunkSize
        << QStringList{u"a"_s} << 2;
}

void TestListFile::limitsTheLineLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, maxLineLength);
    QFETCH(qsizetype, chunkSize);
    QFETCH(QStringList, items);
    QFETCH(int, failingLine);
    const QString path = writeTempFile(u"lines.txt"_s, bytes);
    ListFileOptions options;
    if (maxLineLength > 0)
        options.maxLineLength = maxLineLength;
    options.chunkSize = chunkSize;
    StringListItems list({listed});
    RecordingMessageBoxes boxes;

    try {
        Main::LoadListFile(list, path, boxes, options);
        // A row with failingLine 0 must read without throwing.
        QCOMPARE(failingLine, 0);
    } catch (const Failure& failure) {
        QVERIFY2(failingLine > 0, qPrintable(failure.description()));
        QCOMPARE(failure.number(), int(Failure::Overflow));
        // The expected text is built from the limit actually in use, so rows with the program's
        // own limit match too.
        const QString limit = QString::number(options.maxLineLength);
        QCOMPARE(
            failure.description(),
            u"Line %1 of the list file \"%2\" is longer than %3 characters; lines of up to %3 characters are read."_s
                .arg(QString::number(failingLine), path, limit));
    }
    // After a failure the list keeps listed and the lines before the failing one, and nothing
    // after it.
    QCOMPARE(list.items(), QStringList{listed} + items);
    QCOMPARE(boxes.shown, QStringList());
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
