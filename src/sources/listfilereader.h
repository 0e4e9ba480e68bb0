#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <exception>
#include <functional>

// Turns the bytes of an address-list file into its lines. The bytes come in pieces of any size, as
// they are read; each line goes to the handler as soon as its end has been seen, so nothing but the
// line being read is held.
//
// A line ends at CR LF, at CR alone or at LF alone, in any mix; a CR LF split between two pieces is
// still one line end. At the end of the file, text after the last line end is one more line; after a
// final LF alone that line is empty, after a final CR or CR LF there is none, and an empty file has
// no lines. Lines are handed over unchanged: blanks and empty lines are kept.
//
// The bytes are UTF-8, or UTF-16 when the file starts with its byte-order mark (FF FE little-endian,
// FE FF big-endian; the mark itself is dropped). A UTF-8 byte-order mark stays as U+FEFF at the front
// of the first line, a NUL stays as U+0000, and every byte (UTF-16: code unit) that is not part of a
// valid sequence becomes one U+FFFD, also when a sequence is broken by the end of a piece or of the
// file.
//
// A line may have at most maxLineLength characters (UTF-16 code units, as QString counts them). A
// longer one throws LineTooLong as soon as the piece that takes it past the limit is read: it is
// neither handed over nor held whole, so an endless line does not fill the memory.
class ListFileReader
{
public:
    using LineHandler = std::function<void(const QString& line)>;

    // Thrown by addBytes() and finish() for the line that exceeds the length limit; lineNumber counts
    // from 1, every line handed over before included. The reader must not be fed again.
    struct LineTooLong : std::exception
    {
        explicit LineTooLong(qint64 number) : lineNumber(number) {}
        const char* what() const noexcept override { return "list file line too long"; }
        qint64 lineNumber;
    };

    ListFileReader(LineHandler onLine, qsizetype maxLineLength);
    ListFileReader(const ListFileReader&) = delete;
    ListFileReader& operator=(const ListFileReader&) = delete;
    ~ListFileReader() = default;

    // Hands over every line that these bytes complete. Whatever the handler throws passes through;
    // the reader is then in no defined state and must not be fed again.
    void addBytes(QByteArrayView bytes);
    // The end of the file: hands over the last line if there is one, and starts afresh for another
    // file.
    void finish();

private:
    enum class Encoding
    {
        Unknown, // until the first two bytes tell
        Utf8,
        Utf16LE,
        Utf16BE
    };

    // Takes the encoding from the first bytes (two at least, unless the file ends before), and returns
    // them without a UTF-16 byte-order mark.
    QByteArrayView startDecoding(QByteArrayView first);
    // The length of the leading part of bytes that ends on whole sequences of the encoding (or on
    // bytes that can never become one).
    qsizetype wholeSequencesLength(QByteArrayView bytes) const;
    void addText(QStringView text);
    void endLine(QStringView lastPart);
    void requireLength(qsizetype length) const;

    LineHandler m_onLine;
    qsizetype m_maxLineLength;
    qint64 m_linesHanded = 0;
    Encoding m_encoding = Encoding::Unknown;
    QStringDecoder m_decoder;
    QByteArray m_heldBytes; // the start of a sequence that the last piece cut off
    QString m_line;         // the part of the current line that earlier pieces gave
    bool m_lineStarted = false;
    bool m_afterCr = false;
};
