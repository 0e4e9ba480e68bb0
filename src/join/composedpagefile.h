#pragma once

#include "join/outputfile.h"
#include "join/pdfbook.h"
#include "platform/printer.h"
#include "platform/termination.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ComposedPage;
class QTemporaryDir;

// The joined pages as PDF, printed one at a time (the contents list first, if any), each into a file
// of its own in a hidden folder beside the output, as soon as it is asked for: while later pages
// still load, where nothing changes a page once it is joined. The printer never holds more than one
// page. The folder goes with this, or with the program should it end by a signal.
class PagePrinting
{
public:
    using PrinterFactory = std::function<std::unique_ptr<Printer>()>;
    PagePrinting(const QString& outputPath, PrinterFactory printer, const Printer::PrintOptions& options);
    ~PagePrinting();
    PagePrinting(const PagePrinting&) = delete;
    PagePrinting& operator=(const PagePrinting&) = delete;

    // Prints what is not printed yet of the page's first `end` parts. Throws Failure when the folder
    // cannot be made, or a page cannot be printed or written.
    void printUpTo(const ComposedPage& page, qsizetype end);
    qsizetype printedPages() const { return m_printedPages; }
    const QList<PdfBook::Part>& parts() const { return m_parts; }

private:
    void print(const QString& html, const QString& title);

    QString m_outputPath;
    PrinterFactory m_makePrinter;
    Printer::PrintOptions m_options;
    std::unique_ptr<Printer> m_printer;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::optional<Termination::Undo> m_removeAtEnd;
    QList<PdfBook::Part> m_parts;
    qsizetype m_printedPages = 0;
};

// The saved joined page: the composed page's root-element markup, its encoding declared and a
// policy that runs none of its scripts put first in its head, a final CR LF, UTF-8 without a
// byte-order mark; or that page as the browser prints it, each part on a new sheet. An existing
// file is replaced only when the new one has been written whole; until then, and whenever writing
// fails, the old file stays as it was (see OutputFile).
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
    PdfBook::Merged print(const ComposedPage& page, PagePrinting& printing, bool pageNumbers = true);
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
