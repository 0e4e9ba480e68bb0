#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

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
    // Every name of the document (an id, the name of an <a>) is a named destination of the PDF,
    // and every link to a name is a jump to it. A document may be one of several printed to be
    // put together: a link to a name that it does not hold is kept as a jump to a stand-in of that
    // name, at the document's end, which the name's own place in another document is to replace.
    // Gives the names of those stand-ins.
    QStringList printToPdf(const QString& html, const PrintOptions& options,
                           const std::function<void(QByteArrayView)>& write)
    {
        start(html, options);
        return finish(write);
    }
    // The same in two halves, so that several printers print side by side: start() hands the
    // document over and returns while it prints; isDone() tells, without waiting, whether finish()
    // would; finish() waits for the PDF and hands it over. One print at a time.
    virtual void start(const QString& html, const PrintOptions& options) = 0;
    virtual bool isDone() = 0;
    virtual QStringList finish(const std::function<void(QByteArrayView)>& write) = 0;
};
