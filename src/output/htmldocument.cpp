#include "output/htmldocument.h"

#include "join/composedpage.h"
#include "output/pagestyling.h"

#include <QString>

#include <algorithm>

namespace HtmlDocument {

void write(const std::function<void(QStringView)>& put, const ComposedPage& page, const PageStyling& styling,
           bool contents, qsizetype first, qsizetype end, Medium medium)
{
    // The file is UTF-8; without a declaration a viewer would read it in a legacy encoding. Its
    // pages' scripts ran when they were loaded: run again in one file they would repeat what they
    // built, and each page's scripts (of any site) could read and rewrite every other page. So the
    // file runs none, and no <base> can send its relative addresses elsewhere.
    // Pieces end on whole characters: half a surrogate pair would not survive the encoding.
    const auto putInPieces = [&put](QStringView text) {
        constexpr qsizetype piece = 1 << 20;
        while (!text.isEmpty()) {
            qsizetype length = std::min(piece, text.size());
            if (length < text.size() && text.at(length - 1).isHighSurrogate())
                --length;
            put(text.first(length));
            text = text.sliced(length);
        }
    };
    // With the pages' styles, in standards mode, as the pages were shown.
    if (styling.any())
        put(u"<!DOCTYPE html>");
    put(u"<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
        u"content=\"script-src 'none'; base-uri 'none'\">");
    if (!page.title().isEmpty())
        put(QStringLiteral("<title>%1</title>").arg(page.title().toHtmlEscaped()));
    putInPieces(styling.head(first, end));
    if (medium == Medium::Print)
        put(u"<style>details::details-content { content-visibility: visible; display: block }</style>");
    put(u"</head><body>");
    if (contents)
        put(page.contents());
    for (qsizetype i = first; i < end; ++i) {
        put(styling.partStart(i));
        putInPieces(page.parts().at(i));
        put(styling.partEnd(i));
    }
    put(u"</body></html>\r\n");
}

QByteArray bytes(const ComposedPage& page, const PageStyling& styling)
{
    QByteArray bytes;
    write([&bytes](QStringView text) { bytes.append(text.toUtf8()); }, page, styling, true, 0, page.parts().size());
    return bytes;
}

} // namespace HtmlDocument
