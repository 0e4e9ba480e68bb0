#pragma once

#include "join/outputwriter.h"
#include "output/epubbook.h"
#include "output/outputfile.h"
#include "output/pagestyling.h"

// The joined pages as an EPUB book (see EpubBook), made once the last part is in: a chapter's links
// lead to the places of other chapters. Its links among its pages always lead within it.
class EpubWriter final : public OutputWriter
{
public:
    explicit EpubWriter(EpubBook::Options options) : m_options(std::move(options)) {}

    Needs needs() const override
    {
        return {.pictures = true, .linkPages = true, .title = true, .finishing = QStringLiteral("Writing\u2026")};
    }
    void open(const QString& path) override;
    void add(const ComposedPage& page, qsizetype part) override;
    QString finish(const ComposedPage& page) override;
    void discard() override { m_file.discard(); }

private:
    EpubBook::Options m_options;
    OutputFile m_file;
    PageStyling m_styling;
};
