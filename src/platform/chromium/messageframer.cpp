#include "platform/chromium/messageframer.h"

#include <cstring>

void MessageFramer::append(const char* data, qsizetype size)
{
    // Drop the messages already taken before the buffer grows again; done only once they make up
    // half of it, so the copying stays linear too.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    m_buffer.append(data, size);
}

bool MessageFramer::takeMessage(QByteArray& message)
{
    const qsizetype end = m_buffer.size();
    if (m_scanned >= end)
        return false;
    const char* begin = m_buffer.constData();
    const void* nul = std::memchr(begin + m_scanned, '\0', static_cast<size_t>(end - m_scanned));
    if (!nul) {
        m_scanned = end;
        return false;
    }
    const qsizetype position = static_cast<const char*>(nul) - begin;
    message = m_buffer.mid(m_start, position - m_start);
    m_start = position + 1;
    m_scanned = m_start;
    if (m_start == end) {
        // Keep the allocation for the next messages, unless a huge reply made it huge.
        if (m_buffer.capacity() > 4 * 1024 * 1024)
            m_buffer = QByteArray();
        else
            m_buffer.resize(0);
        m_start = 0;
        m_scanned = 0;
    }
    return true;
}

void MessageFramer::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
}
