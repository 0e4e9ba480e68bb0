/*
 * Keeps a small pool of printers, a queue of prints in the order they started, and a list of
 * finished part files in that same order. startNext() hands the next document (the contents first,
 * then each page in turn) to a free printer and writes it into a temporary folder made on first
 * use. finishFirst() takes only the print at the front of the queue. printUpTo() and printAhead()
 * combine the two, and any exception from either resets the state through startAfresh() before it
 * propagates.
 */
#include "output/pdfprinting.h"

#include "join/chapternames.h"
#include "join/composedpage.h"
#include "output/htmldocument.h"
#include "output/outputfile.h"
#include "platform/failure.h"
#include "platform/termination.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

// Half the cores, at least one: 8 cores give 4 printers, and 1 core gives 0, so 1.
PagePrinting::PagePrinting(const QString& outputPath, PrinterFactory printer, const Printer::PrintOptions& options)
    : m_outputPath(outputPath), m_makePrinter(std::move(printer)), m_options(options),
      m_printers(size_t(std::max(1, QThread::idealThreadCount() / 2)))
{
}

PagePrinting::~PagePrinting() = default;

void PagePrinting::printUpTo(const ComposedPage& page, const PageStyling& styling, qsizetype end)
{
    try {
        for (;;) {
            // Fills every free printer, then waits for the oldest print so its printer frees up
            // and the loop can start more.
            while (startNext(page, styling, end)) {
            }
            if (m_started.empty())
                return;
            finishFirst(true);
        }
    } catch (...) {
        // Drops every part and pending print, so the next call starts over from the contents.
        startAfresh();
        throw;
    }
}

void PagePrinting::printAhead(const ComposedPage& page, const PageStyling& styling, qsizetype end)
{
    try {
        // Takes finished prints from the front only and stops at the first one still running, so
        // m_parts keeps start order even when a later printer ends first.
        while (finishFirst(false)) {
        }
        while (startNext(page, styling, end)) {
        }
    } catch (...) {
        startAfresh();
        throw;
    }
}

bool PagePrinting::startNext(const ComposedPage& page, const PageStyling& styling, qsizetype end)
{
    // The contents, when the page has any, start before any page, and only once.
    const bool contents = !m_contentsStarted && !page.contents().isEmpty();
    if (!contents && m_startedPages >= std::min(end, page.parts().size()))
        return false;
    const auto free = std::find_if(m_printers.begin(), m_printers.end(), [](const Printing& p) { return !p.busy; });
    if (free == m_printers.end())
        return false;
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
    HtmlDocument::write([&html](QStringView text) { html += text; }, page, styling, contents,
                        contents ? 0 : m_startedPages, contents ? 0 : m_startedPages + 1, HtmlDocument::Medium::Print);
    free->printer->start(html, m_options);
    free->busy = true;
    // The file number counts parts finished and started: with 2 finished and 1 pending, the next
    // file is 4.pdf.
    m_started.push_back({size_t(free - m_printers.begin()),
                         m_folder->filePath(QStringLiteral("%1.pdf").arg(m_parts.size() + m_started.size() + 1)),
                         contents});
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
    const Started first = m_started.front();
    Printing& printing = m_printers.at(first.printer);
    if (!wait && !printing.printer->isDone())
        return false;
    m_started.pop_front();
    printing.busy = false;
    OutputFile part;
    part.open(first.path);
    const QStringList standIns = printing.printer->finish([&part](QByteArrayView pdf) { part.write(pdf); });
    part.commit();
    m_parts.append({first.path, first.contents ? QStringLiteral("Contents") : QString(), standIns});
    return true;
}

QList<PdfBook::Part> PagePrinting::parts(const ComposedPage& page) const
{
    QList<PdfBook::Part> parts = m_parts;
    const QStringList names = ChapterNames::of(page.pages());
    const qsizetype first = m_contentsStarted ? 1 : 0;
    // Titles come from the chapter names, shifted past the contents part: with contents and 3
    // pages, parts 1 to 3 take names 0 to 2.
    for (qsizetype i = first; i < parts.size(); ++i)
        parts[i].title = names.value(i - first);
    return parts;
}

void PagePrinting::startAfresh()
{
    // The prints under way go with their printers; what was printed is printed again.
    for (Printing& printing : m_printers)
        printing = Printing();
    m_started.clear();
    m_parts.clear();
    m_contentsStarted = false;
    m_startedPages = 0;
}
