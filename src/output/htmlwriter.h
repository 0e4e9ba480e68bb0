#pragma once

#include "output/filewriter.h"

// The joined pages as one HTML file (see HtmlDocument), UTF-8 without a byte-order mark, written once
// the last part is in: its head holds the styles of every page.
class HtmlWriter final : public FileWriter
{
public:
    Needs needs() const override { return {.finishing = QStringLiteral("Writing\u2026")}; }
    QString finish(const ComposedPage& page) override;
};
