#include "join/composedpagefile.h"

#include "join/composedpage.h"

#include <algorithm>

void ComposedPageFile::open(const QString& path)
{
    m_written = false;
    m_file.open(path);
}

void ComposedPageFile::write(const ComposedPage& page)
{
    writeContents([this](QByteArrayView bytes) { m_file.write(bytes); }, page);
    m_written = true;
}

void ComposedPageFile::close()
{
    if (!m_file.isOpen())
        return;
    if (m_written)
        m_file.commit();
    else
        m_file.discard();
    m_written = false;
}

QByteArray ComposedPageFile::contents(const ComposedPage& page)
{
    QByteArray bytes;
    writeContents([&bytes](QByteArrayView piece) { bytes.append(piece); }, page);
    return bytes;
}

void ComposedPageFile::writeContents(const std::function<void(QByteArrayView)>& put, const ComposedPage& page)
{
    // The file is UTF-8; without a declaration a viewer would read it in a legacy encoding. Its
    // pages' scripts ran when they were loaded: run again in one file they would repeat what they
    // built, and each page's scripts (of any site) could read and rewrite every other page. So the
    // file runs none, and no <base> can send its relative addresses elsewhere.
    const auto putText = [&put](QStringView text) { put(text.toUtf8()); };
    // Pieces end on whole characters: half a surrogate pair would not survive the encoding.
    const auto putInPieces = [&putText](QStringView text) {
        constexpr qsizetype piece = 1 << 20;
        while (!text.isEmpty()) {
            qsizetype length = std::min(piece, text.size());
            if (length < text.size() && text.at(length - 1).isHighSurrogate())
                --length;
            putText(text.first(length));
            text = text.sliced(length);
        }
    };
    putText(u"<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
            u"content=\"script-src 'none'; base-uri 'none'\">");
    if (!page.title().isEmpty())
        putText(QStringLiteral("<title>%1</title>").arg(page.title().toHtmlEscaped()));
    putText(u"</head><body>");
    for (const QString& part : page.parts())
        putInPieces(part);
    putText(u"</body></html>\r\n");
}
