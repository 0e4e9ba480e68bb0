#include "sources/listfilereader.h"

#include <utility>

namespace {

// See ListFileReader::wholeSequencesLength.
qsizetype wholeUtf8Length(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        qsizetype needed = 1;
        if (byte >= 0xC2 && byte <= 0xDF)
            needed = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            needed = 3;
        else if (byte >= 0xF0 && byte <= 0xF4)
            needed = 4;
        return needed > back ? size - back : size;
    }
    return size;
}

qsizetype wholeUtf16Length(QByteArrayView bytes, bool littleEndian)
{
    const qsizetype whole = bytes.size() & ~qsizetype(1);
    if (whole < 2)
        return whole;
    const auto high = static_cast<unsigned char>(bytes[littleEndian ? whole - 1 : whole - 2]);
    // A leading surrogate waits for the one that completes it.
    return high >= 0xD8 && high <= 0xDB ? whole - 2 : whole;
}

} // namespace

ListFileReader::ListFileReader(LineHandler onLine, qsizetype maxLineLength)
    : m_onLine(std::move(onLine)), m_maxLineLength(maxLineLength)
{
}

void ListFileReader::addBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    QByteArray joined;
    if (!m_heldBytes.isEmpty()) {
        joined = std::exchange(m_heldBytes, QByteArray());
        joined.append(bytes);
        bytes = joined;
    }
    if (m_encoding == Encoding::Unknown) {
        if (bytes.size() < 2) {
            m_heldBytes = bytes.toByteArray();
            return;
        }
        bytes = startDecoding(bytes);
    }
    const qsizetype whole = wholeSequencesLength(bytes);
    if (whole < bytes.size())
        m_heldBytes = bytes.sliced(whole).toByteArray();
    const QString text = m_decoder(bytes.first(whole));
    addText(text);
}

void ListFileReader::finish()
{
    if (!m_heldBytes.isEmpty()) {
        QByteArrayView rest = m_heldBytes;
        if (m_encoding == Encoding::Unknown)
            rest = startDecoding(rest);
        const QString text = m_decoder(rest);
        m_heldBytes.clear();
        addText(text);
    }
    // After a CR (or CR LF) nothing has started a new line; after an LF alone, or after any
    // character, a line has started, and it counts even when it is empty.
    if (m_lineStarted)
        endLine({});
    m_line.clear();
    m_lineStarted = false;
    m_afterCr = false;
    m_linesHanded = 0;
    m_encoding = Encoding::Unknown;
}

// Each piece is decoded on its own, cut at a sequence boundary, with the cut-off start carried
// over by hand. Qt 6.4's own carrying of a broken sequence from one call to the next swallows the
// byte after it (an LF among them), which would merge two lines. Cut this way, every piece decodes
// exactly as it would inside the whole file, and the stateless decoder turns a sequence that the
// end of the file breaks into replacement characters instead of keeping it back for ever.
// ConvertInitialBom keeps a UTF-8 byte-order mark as a character, as the file gives it. A NUL stays a
// character too: dropping it would quietly change the address and cutting the line there would lose
// the rest of it, while kept, the item holds the line just as the file does.
QByteArrayView ListFileReader::startDecoding(QByteArrayView first)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    m_encoding = Encoding::Utf8;
    if (first.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        m_encoding = Encoding::Utf16LE;
    } else if (first.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        m_encoding = Encoding::Utf16BE;
    }
    m_decoder = QStringDecoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return m_encoding == Encoding::Utf8 ? first : first.sliced(2);
}

qsizetype ListFileReader::wholeSequencesLength(QByteArrayView bytes) const
{
    return m_encoding == Encoding::Utf8 ? wholeUtf8Length(bytes)
                                        : wholeUtf16Length(bytes, m_encoding == Encoding::Utf16LE);
}

void ListFileReader::addText(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype pos = 0;
    if (m_afterCr && size > 0) {
        m_afterCr = false;
        if (text[0] == u'\n')
            pos = 1; // the LF of a CR LF that the previous piece cut in two
    }
    qsizetype lineStart = pos;
    while (pos < size) {
        const QChar c = text[pos];
        if (c != u'\r' && c != u'\n') {
            ++pos;
            continue;
        }
        requireLength(m_line.size() + (pos - lineStart));
        endLine(text.sliced(lineStart, pos - lineStart));
        ++pos;
        if (c == u'\r') {
            m_lineStarted = false;
            if (pos == size)
                m_afterCr = true;
            else if (text[pos] == u'\n')
                ++pos;
        } else {
            m_lineStarted = true;
        }
        lineStart = pos;
    }
    if (lineStart < size) {
        requireLength(m_line.size() + (size - lineStart));
        m_line.append(text.sliced(lineStart));
        m_lineStarted = true;
    }
}

void ListFileReader::endLine(QStringView lastPart)
{
    QString line = std::exchange(m_line, QString());
    line.append(lastPart);
    ++m_linesHanded;
    m_onLine(line);
}

void ListFileReader::requireLength(qsizetype length) const
{
    if (length > m_maxLineLength)
        throw LineTooLong(m_linesHanded + 1);
}
