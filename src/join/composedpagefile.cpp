/*
 * Writes the composed page in one of three forms: a single HTML file, an EPUB book, or a PDF
 * merged from parts that PagePrinting prints on several printers at once. ComposedPageFile holds
 * the output file and whether anything went into it, and close() commits only then. PagePrinting
 * keeps a pool of printers, a queue of prints in the order they started, and the finished parts in
 * that order. startNext() and finishFirst() move one document at a time, and any exception runs
 * startAfresh(), so the next call prints everything again. writeText() builds the HTML both for
 * the single file and for each printed document.
 */
#include "join/composedpagefile.h"

#include "join/composedpage.h"
#include "platform/failure.h"
#include "platform/termination.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

void ComposedPageFile::open(const QString& path)
{
    // Reset before opening, so a file that is opened again but never written is discarded by
    // close().
    m_written = false;
    m_file.open(path);
}

void ComposedPageFile::write(const ComposedPage& page)
{
    // The whole document: the contents list and every part, in one pass.
    writeText([this](QStringView text) { m_file.write(text.toUtf8()); }, page, true, 0, page.parts().size());
    m_written = true;
}

void ComposedPageFile::writeBook(const ComposedPage& page, const EpubBook::Options& options)
{
    if (!m_file.isOpen())
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    EpubBook::write(page, options, [this](QByteArrayView bytes) { m_file.write(bytes); });
    m_written = true;
}

void ComposedPageFile::close()
{
    if (!m_file.isOpen())
        return;
    // A file that was opened but never written is discarded, so a run that wrote nothing leaves
    // any earlier output in place.
    if (m_written)
        m_file.commit();
    else
        m_file.discard();
    m_written = false;
}

PagePrinting::PagePrinting(const QString& outputPath, PrinterFactory printer, const Printer::PrintOptions& options)
    : m_outputPath(outputPath), m_makePrinter(std::move(printer)), m_options(options),
      m_printers(size_t(std::max(1, QThread::idealThreadCount() / 2)))
{
}

PagePrinting::~PagePrinting() = default;

void PagePrinting::printUpTo(const ComposedPage& page, qsizetype end)
{
    try {
        // Fills every free printer, then waits for the oldest print; the loop ends only when
        // nothing more can start and nothing is left started, so every part up to end is then in
        // m_parts.
        for (;;) {
            while (startNext(page, end)) {
            }
            if (m_started.empty())
                return;
            finishFirst(true);
        }
    } catch (...) {
        startAfresh();
        throw;
    }
}

void PagePrinting::printAhead(const ComposedPage& page, qsizetype end)
{
    try {
        // Takes only prints already done, and stops at the first one not done even if a later one
        // is, so m_parts stays in page order.
        while (finishFirst(false)) {
        }
        while (startNext(page, end)) {
        }
    } catch (...) {
        startAfresh();
        throw;
    }
}

bool PagePrinting::startNext(const ComposedPage& page, qsizetype end)
{
    // The contents list, when there is one, is started once, before any page.
    const bool contents = !m_contentsStarted && !page.contents().isEmpty();
    // end is capped at the number of parts.
    if (!contents && m_startedPages >= std::min(end, page.parts().size()))
        return false;
    const auto free = std::find_if(m_printers.begin(), m_printers.end(), [](const Printing& p) { return !p.busy; });
    if (free == m_printers.end())
        return false;
    // The folder is made on the first start, hidden by its leading dot and placed beside the
    // output; m_removeAtEnd registers its removal with Termination.
    if (!m_folder) {
        const QFileInfo output(m_outputPath);
        auto folder = std::make_unique<QTemporaryDir>(
            output.absoluteDir().filePath(u'.' + output.fileName() + QStringLiteral(".parts-XXXXXX")));
        if (!folder->isValid())
            throw Failure(
                Failure::PathAccess,
                QStringLiteral("Cannot create a folder beside %1: %2").arg(m_outputPath, folder->errorString()));
        m_folder = std::move(folder);
        m_removeAtEnd.emplace([this] { m_folder->remove(); });
    }
    if (!free->printer)
        free->printer = m_makePrinter();
    QString html;
    // Each document is a complete HTML page: either the contents list alone (the range 0 to 0), or
    // the single part at m_startedPages with no contents list.
    ComposedPageFile::writeText([&html](QStringView text) { html += text; }, page, contents,
                                contents ? 0 : m_startedPages, contents ? 0 : m_startedPages + 1,
                                ComposedPageFile::Medium::Print);
    const QString title = contents ? QStringLiteral("Contents") : page.pages().value(m_startedPages).name();
    free->printer->start(html, m_options);
    free->busy = true;
    // Files are numbered by their place among parts finished and started, from 1: with 2 parts
    // finished and 1 started, the next is 4.pdf.
    m_started.push_back({size_t(free - m_printers.begin()),
                         m_folder->filePath(QStringLiteral("%1.pdf").arg(m_parts.size() + m_started.size() + 1)),
                         title});
    if (contents)
        m_contentsStarted = true;
    else
        ++m_startedPages;
    return true;
}

bool PagePrinting::finishFirst(bool wait)
{
    if (m_started.empty())
        return false;
    // A copy, since pop_front() below would leave a reference dangling.
    const Started first = m_started.front();
    Printing& printing = m_printers.at(first.printer);
    if (!wait && !printing.printer->isDone())
        return false;
    m_started.pop_front();
    printing.busy = false;
    OutputFile part;
    part.open(first.path);
    // finish() streams the PDF into the part file; the list it gives back is stored with the part.
    const QStringList standIns = printing.printer->finish([&part](QByteArrayView pdf) { part.write(pdf); });
    part.commit();
    m_parts.append({first.path, first.title, standIns});
    return true;
}

void PagePrinting::startAfresh()
{
    // The prints under way go with their printers; what was printed is printed again.
    for (Printing& printing : m_printers)
        printing = Printing();
    // The temporary folder is kept; only the record of what was started and printed is dropped.
    m_started.clear();
    m_parts.clear();
    m_contentsStarted = false;
    m_startedPages = 0;
}

PdfBook::Merged ComposedPageFile::print(const ComposedPage& page, PagePrinting& printing,
                                        const PdfBook::Options& options)
{
    if (!m_file.isOpen())
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    // Prints whatever printAhead() has not done yet and waits for all of it, then merges the parts
    // in order into the output.
    printing.printUpTo(page, page.parts().size());
    const PdfBook::Merged merged =
        PdfBook::merge(printing.parts(), options, [this](QByteArrayView pdf) { m_file.write(pdf); });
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
        // 1 << 20 is 1,048,576 UTF-16 units. When a piece would end on a high surrogate, it ends
        // one unit earlier and the pair goes whole into the next piece.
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
    const PageStyling& styling = page.styling();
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
    // partStart() and partEnd() wrap each part in the markup its styles need.
    for (qsizetype i = first; i < end; ++i) {
        put(styling.partStart(i));
        putInPieces(page.parts().at(i));
        put(styling.partEnd(i));
    }
    put(u"</body></html>\r\n");
}
