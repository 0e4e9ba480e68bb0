#include "join/composedpagefile.h"

#include "join/composedpage.h"
#include "platform/failure.h"

#include <QBuffer>

#include <algorithm>

namespace {

QString describe(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, reason);
}

} // namespace

void ComposedPageFile::open(const QString& path)
{
    m_written = false;
    m_file.emplace(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString reason = m_file->errorString();
        m_file.reset();
        throw Failure(Failure::PathAccess, describe(QStringLiteral("Cannot create"), path, reason));
    }
}

void ComposedPageFile::write(const ComposedPage& page)
{
    if (!m_file)
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    if (!writeContents(*m_file, page))
        throw Failure(Failure::PathAccess,
                      describe(QStringLiteral("Cannot write"), m_file->fileName(), m_file->errorString()));
    m_written = true;
}

void ComposedPageFile::close()
{
    if (!m_file)
        return;
    if (!m_written)
        m_file->cancelWriting();
    const bool saved = m_file->commit();
    const QString path = m_file->fileName();
    const QString reason = m_file->errorString();
    const bool wanted = m_written;
    m_file.reset();
    m_written = false;
    if (wanted && !saved)
        throw Failure(Failure::PathAccess, describe(QStringLiteral("Cannot save"), path, reason));
}

QByteArray ComposedPageFile::contents(const ComposedPage& page)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeContents(buffer, page);
    return bytes;
}

bool ComposedPageFile::writeContents(QIODevice& device, const ComposedPage& page)
{
    // The file is UTF-8; without a declaration a viewer would read it in a legacy encoding. Its
    // pages' scripts ran when they were loaded: run again in one file they would repeat what they
    // built, and each page's scripts (of any site) could read and rewrite every other page. So the
    // file runs none, and no <base> can send its relative addresses elsewhere.
    auto put = [&device](QStringView text) {
        const QByteArray bytes = text.toUtf8();
        return device.write(bytes) == bytes.size();
    };
    // Pieces end on whole characters: half a surrogate pair would not survive the encoding.
    auto putInPieces = [&put](QStringView text) {
        constexpr qsizetype piece = 1 << 20;
        while (!text.isEmpty()) {
            qsizetype length = std::min(piece, text.size());
            if (length < text.size() && text.at(length - 1).isHighSurrogate())
                --length;
            if (!put(text.first(length)))
                return false;
            text = text.sliced(length);
        }
        return true;
    };
    if (!put(u"<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
             u"content=\"script-src 'none'; base-uri 'none'\"></head><body>"))
        return false;
    for (const QString& part : page.parts()) {
        if (!putInPieces(part))
            return false;
    }
    return put(u"</body></html>\r\n");
}
