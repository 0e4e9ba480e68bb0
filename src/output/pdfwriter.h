#pragma once

#include "output/filewriter.h"
#include "output/pdfprinting.h"

#include <functional>
#include <memory>

// The joined pages as one PDF, as the browser prints them: each part printed as a document of its
// own as soon as it is added, while later pages load (see PagePrinting), and all put together once
// the last is in (see PdfBook). A print that fails ahead is printed again when the file is
// finished, where its failure is told.
class PdfWriter final : public FileWriter
{
public:
    struct Options
    {
        Printer::PrintOptions paper;
        bool pageNumbers = true;
        std::function<void()> serveWindow = {}; // while a long book is put together
    };
    PdfWriter(PrinterFactory printer, Options options) : m_printer(std::move(printer)), m_options(std::move(options)) {}

    Needs needs() const override
    {
        return {.pictures = true, .title = true, .book = true, .finishing = QStringLiteral("Printing\u2026")};
    }
    void open(const QString& path) override;
    void add(const ComposedPage& page, qsizetype part) override;
    void meanwhile() override;
    QString finish(const ComposedPage& page) override;
    void discard() override;

private:
    PrinterFactory m_printer;
    Options m_options;
    std::unique_ptr<PagePrinting> m_printing;
    const ComposedPage* m_page = nullptr; // of the parts added
    qsizetype m_added = 0;
    bool m_printingAhead = true;
};
