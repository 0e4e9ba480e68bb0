#pragma once

#include <QByteArray>

// Splits the byte stream of the DevTools pipe into its NUL-terminated messages. Bytes arrive in
// pieces of any size; each byte is scanned for the terminator once, so a message of many megabytes
// that arrives in 64 KB pieces costs linear time.
class MessageFramer
{
public:
    void append(const char* data, qsizetype size);
    // Takes the next complete message (without its NUL) and returns true, or returns false.
    bool takeMessage(QByteArray& message);
    // Bytes received that belong to no complete message yet.
    qsizetype pendingSize() const { return m_buffer.size() - m_start; }
    void clear();

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;   // first byte of the message being received
    qsizetype m_scanned = 0; // bytes before this position hold no NUL after m_start
};
