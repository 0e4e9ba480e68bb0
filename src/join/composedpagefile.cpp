#include "join/composedpagefile.h"

#include "join/composedpage.h"
#include "join/pagestyling.h"
#include "platform/failure.h"
#include "platform/termination.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

void ComposedPageFile::open(const QString& path)
{
    m_written = false;
    m_path = path;
    m_file.open(path);
}

void ComposedPageFile::write(const ComposedPage& page)
{
    writeText([this](QStringView text) { m_file.write(text.toUtf8()); }, page, true, 0, page.parts().size());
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

PdfBook::Merged ComposedPageFile::print(const ComposedPage& page, Printer& printer,
                                        const Printer::PrintOptions& options, bool pageNumbers)
{
    if (!m_file.isOpen())
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    const QFileInfo output(m_path);
    QTemporaryDir folder(output.absoluteDir().filePath(u'.' + output.fileName() + QStringLiteral(".parts-XXXXXX")));
    if (!folder.isValid())
        throw Failure(Failure::PathAccess,
                      QStringLiteral("Cannot create a folder beside %1: %2").arg(m_path, folder.errorString()));
    const Termination::Undo removeAtEnd([&folder] { folder.remove(); });
    QList<PdfBook::Part> parts;
    // The contents list (if any), then each page.
    const auto printPart = [&](bool contents, qsizetype first, const QString& title) {
        QString html;
        writeText([&html](QStringView text) { html += text; }, page, contents, first, first + (contents ? 0 : 1),
                  Medium::Print);
        const QString path = folder.filePath(QStringLiteral("%1.pdf").arg(parts.size() + 1));
        OutputFile part;
        part.open(path);
        const QStringList standIns =
            printer.printToPdf(html, options, [&part](QByteArrayView pdf) { part.write(pdf); });
        part.commit();
        parts.append({path, title, standIns});
    };
    if (!page.contents().isEmpty())
        printPart(true, 0, QStringLiteral("Contents"));
    for (qsizetype i = 0; i < page.parts().size(); ++i)
        printPart(false, i, page.pages().value(i).name());
    const PdfBook::Merged merged =
        PdfBook::merge(parts, {page.title(), pageNumbers}, [this](QByteArrayView pdf) { m_file.write(pdf); });
    m_written = true;
    return merged;
}

QByteArray ComposedPageFile::contents(const ComposedPage& page)
{
    QByteArray bytes;
    writeText([&bytes](QStringView text) { bytes.append(text.toUtf8()); }, page, true, 0, page.parts().size());
    return bytes;
}

void ComposedPageFile::writeText(const std::function<void(QStringView)>& put, const ComposedPage& page, bool contents,
                                 qsizetype first, qsizetype end, Medium medium)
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
    const PageStyling styling(page.pages());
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
