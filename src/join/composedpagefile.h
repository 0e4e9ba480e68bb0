#pragma once

#include "join/outputfile.h"
#include "join/pdfbook.h"
#include "platform/printer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class ComposedPage;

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
    // Writes the page as the printer prints it, each joined page on sheets of its own (and, when
    // asked, each sheet numbered). The pages are printed one at a time, each to a file of its own in
    // a temporary folder beside the output, and put together into one PDF (see PdfBook): the
    // printer never holds more than one page. Throws Failure when the file is not open, a page
    // cannot be printed or the PDF cannot be written. Gives how many sheets it has, and whether it
    // is tagged.
    PdfBook::Merged print(const ComposedPage& page, Printer& printer, const Printer::PrintOptions& options,
                          bool pageNumbers = true);
    // Puts the written file in place. A file that was opened but not written is discarded.
    // Does nothing when the file was never opened. Throws Failure when the file cannot be put in place.
    void close();

    // The bytes written for a page.
    static QByteArray contents(const ComposedPage& page);

private:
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

    QString m_path;
    OutputFile m_file;
    bool m_written = false;
};
