#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

// Prints a document made of markup as PDF. Blocks until the whole PDF has been handed over; throws
// Failure naming the cause when it cannot be printed, or passes on what the writer throws.
class Printer
{
public:
    // On sheets of this size, in inches, with the document's backgrounds, live links (within the
    // document too), a document outline from its headings, and tags.
    struct PrintOptions
    {
        double paperWidth = 8.27;
        double paperHeight = 11.69;
    };

    Printer() = default;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    virtual ~Printer() = default;

    // Prints the document that this markup makes, and hands the PDF over in pieces as they come.
    // Nothing in the document runs and it fetches nothing (what it shows must be in the markup).
    virtual void printToPdf(const QString& html, const PrintOptions& options,
                            const std::function<void(QByteArrayView)>& write) = 0;
};
