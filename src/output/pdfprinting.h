#pragma once

#include "output/pdfbook.h"
#include "platform/printer.h"
#include "platform/termination.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ComposedPage;
class PageStyling;
class QTemporaryDir;

// Makes a new printer.
using PrinterFactory = std::function<std::unique_ptr<Printer>()>;

// The joined pages as PDF, each (and the contents list first, if any) printed as a document of its
// own into a file of a hidden folder beside the output, as soon as it is asked for: while later
// pages still load, where nothing changes a page once it is joined. A printer for each two cores
// (each a tab of its own), side by side; none holds more than one page. The folder goes with this,
// or with the program should it end by a signal.
class PagePrinting
{
public:
    PagePrinting(const QString& outputPath, PrinterFactory printer, const Printer::PrintOptions& options);
    ~PagePrinting();
    PagePrinting(const PagePrinting&) = delete;
    PagePrinting& operator=(const PagePrinting&) = delete;

    // Prints what is not printed yet of the page's first `end` parts (their styles in the styling),
    // and waits for all of it. Throws Failure when the folder cannot be made, or a page cannot be
    // printed or written; what was printed before a failure is printed again by the next call.
    void printUpTo(const ComposedPage& page, const PageStyling& styling, qsizetype end);
    // Goes on with that without waiting: takes what a printer has done, and gives it the next of
    // the page's first `end` parts. Throws as printUpTo() does.
    void printAhead(const ComposedPage& page, const PageStyling& styling, qsizetype end);
    // The parts printed, in order: a contents part titled "Contents", then each page's under its
    // name in the book (see ChapterNames).
    QList<PdfBook::Part> parts(const ComposedPage& page) const;

private:
    struct Printing
    {
        std::unique_ptr<Printer> printer;
        bool busy = false;
    };
    struct Started
    {
        size_t printer;
        QString path;
        bool contents;
    };
    // Starts the next document on a free printer; whether there was one to start.
    bool startNext(const ComposedPage& page, const PageStyling& styling, qsizetype end);
    // Takes the PDF of the print started first; only when it is done, unless asked to wait.
    bool finishFirst(bool wait);
    void startAfresh();

    QString m_outputPath;
    PrinterFactory m_makePrinter;
    Printer::PrintOptions m_options;
    std::vector<Printing> m_printers; // one for each two cores
    std::unique_ptr<QTemporaryDir> m_folder;
    std::optional<Termination::Undo> m_removeAtEnd;
    std::deque<Started> m_started;
    QList<PdfBook::Part> m_parts; // printed, in order
    bool m_contentsStarted = false;
    qsizetype m_startedPages = 0;
};
