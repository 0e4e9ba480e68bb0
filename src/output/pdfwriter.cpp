/*
 * Ties the PDF output to PagePrinting: each added part starts printing at once, and finishing
 * prints what remains, merges the parts into the file and commits it.
 */
#include "output/pdfwriter.h"

#include "platform/failure.h"

void PdfWriter::open(const QString& path)
{
    FileWriter::open(path);
    m_printing = std::make_unique<PagePrinting>(path, m_printer, m_options.paper);
    m_page = nullptr;
    m_added = 0;
    m_printingAhead = true;
}

void PdfWriter::add(const ComposedPage& page, qsizetype part)
{
    FileWriter::add(page, part);
    m_page = &page;
    m_added = part + 1;
    meanwhile();
}

void PdfWriter::meanwhile()
{
    if (!m_page || !m_printingAhead)
        return;
    try {
        m_printing->printAhead(*m_page, m_styling, m_added);
    } catch (const Failure&) {
        // Printed again when the file is finished, where a failure is told.
        m_printingAhead = false;
    }
}

QString PdfWriter::finish(const ComposedPage& page)
{
    // After a failure ahead, nothing is printed yet, so this prints every part again; a failure
    // here throws out of finish().
    m_printing->printUpTo(page, m_styling, page.parts().size());
    PdfBook::merge(m_printing->parts(page), {page.title(), m_options.pageNumbers, m_options.serveWindow},
                   [this](QByteArrayView pdf) { m_file.write(pdf); });
    m_file.commit();
    m_printing.reset();
    return {};
}

void PdfWriter::discard()
{
    m_printing.reset();
    FileWriter::discard();
}
