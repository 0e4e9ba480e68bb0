#pragma once

#include "output/epubbook.h"
#include "output/filewriter.h"

// The joined pages as an EPUB book (see EpubBook), made once the last part is in: a chapter's links
// lead to the places of other chapters. Its links among its pages always lead within it.
class EpubWriter final : public FileWriter
{
public:
    explicit EpubWriter(EpubBook::Options options) : m_options(std::move(options)) {}

    Needs needs() const override
    {
        return {.pictures = true, .linkPages = true, .title = true, .book = true, .finishing = QStringLiteral("Writing\u2026")};
    }
    QString finish(const ComposedPage& page) override;

private:
    EpubBook::Options m_options;
};
