#pragma once

#include "join/epubbook.h"
#include "join/outputfile.h"
#include "join/pdfbook.h"
#include "platform/printer.h"
#include "platform/termination.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ComposedPage;
class QTemporaryDir;

// The joined pages as PDF, each (and the contents list first, if any) printed as a document of its
// own into a file of a hidden folder beside the output, as soon as it is asked for: while later
// pages still load, where nothing changes a page once it is joined. A printer for each two cores
// (each a tab of its own), side by side; none holds more than one page. The folder goes with this,
// or with the program should it end by a signal.
class PagePrinting
{
public:
    using PrinterFactory = std::function<std::unique_ptr<Printer>()>;
    PagePrinting(const QString& outputPath, PrinterFactory printer, const Printer::PrintOptions& options);
    ~PagePrinting();
    PagePrinting(const PagePrinting&) = delete;
    PagePrinting& operator=(const PagePrinting&) = delete;

    // Prints what is not printed yet of the page's first `end` parts, and waits for all of it.
    // Throws Failure when the folder cannot be made, or a page cannot be printed or written; what
    // was printed before a failure is printed again by the next call.
    void printUpTo(const ComposedPage& page, qsizetype end);
    // Goes on with that without waiting: takes what a printer has done, and gives it the next of
    // the page's first `end` parts. Throws as printUpTo() does.
    void printAhead(const ComposedPage& page, qsizetype end);
    const QList<PdfBook::Part>& parts() const { return m_parts; }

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
        QString title;
    };
    // Starts the next document on a free printer; whether there was one to start.
    bool startNext(const ComposedPage& page, qsizetype end);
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

// The saved joined page: the composed page's root-element markup, its encoding declared and a
// policy that runs none of its scripts put first in its head, a final CR LF, UTF-8 without a
// byte-order mark; or that page as the browser prints it, each part on a new sheet; or an EPUB
// book. An existing file is replaced only when the new one has been written whole; until then, and
// whenever writing fails, the old file stays as it was (see OutputFile).
class ComposedPageFile
{
public:
    // Throws Failure when the file cannot be created.
    void open(const QString& path);
    // Throws Failure when the file is not open or the page cannot be written.
    void write(const ComposedPage& page);
    // Writes the page as printing prints it, each joined page on sheets of its own (and, when asked,
    // each sheet numbered): the pages not printed yet are printed, and all are put together into
    // one PDF (see PdfBook). Throws Failure when the file is not open, a page cannot be printed or
    // the PDF cannot be written. Gives how many sheets it has, and whether it is tagged.
    PdfBook::Merged print(const ComposedPage& page, PagePrinting& printing, const PdfBook::Options& options);
    // Writes the page as an EPUB book (see EpubBook). Throws Failure when the file is not open or the
    // book cannot be made or written.
    void writeBook(const ComposedPage& page, const EpubBook::Options& options);
    // Puts the written file in place. A file that was opened but not written is discarded.
    // Does nothing when the file was never opened. Throws Failure when the file cannot be put in place.
    void close();

    // The bytes written for a page.
    static QByteArray contents(const ComposedPage& page);

    // Hands the text of a document of the parts [first, end), after the contents list when asked
    // (and there is one), over in pieces, so that a long page is never copied whole. For printing,
    // what a reader can open (<details>) prints open.
    enum class Medium
    {
        Screen,
        Print
    };
    static void writeText(const std::function<void(QStringView)>& put, const ComposedPage& page, bool contents,
                          qsizetype first, qsizetype end, Medium medium = Medium::Screen);

private:
    OutputFile m_file;
    bool m_written = false;
};
