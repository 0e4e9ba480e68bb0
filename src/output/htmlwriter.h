#pragma once

#include "join/outputwriter.h"
#include "output/outputfile.h"
#include "output/pagestyling.h"

// The joined pages as one HTML file (see HtmlDocument), UTF-8 without a byte-order mark, written once
// the last part is in: its head holds the styles of every page.
class HtmlWriter final : public OutputWriter
{
public:
    Needs needs() const override { return {.finishing = QStringLiteral("Writing\u2026")}; }
    void open(const QString& path) override;
    void add(const ComposedPage& page, qsizetype part) override;
    QString finish(const ComposedPage& page) override;
    void discard() override { m_file.discard(); }

private:
    OutputFile m_file;
    PageStyling m_styling;
};
