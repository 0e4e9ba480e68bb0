#pragma once

#include <QString>
#include <QtGlobal>

class ComposedPage;

// The file a join run writes, as the run sees it (the writers of each kind are in src/output/): the
// run opens it before the first page loads, adds each part of the composed page as soon as it is
// final (in order, each once), and finishes it once the last is in. A writer that is not finished
// (the run was stopped and nothing is to be saved, a step failed, the program ends) leaves no file
// behind and an existing one as it was. Its calls block, serving the window while they wait, and
// throw Failure naming the cause.
class OutputWriter
{
public:
    // What the pages are to be read with for this kind of file, and what the run shows while the
    // file is made.
    struct Needs
    {
        bool pictures = false;  // the bytes of the pictures they show
        bool linkPages = false; // their links among them leading within the file
        bool title = false;     // the first page's title
        bool book = false;      // the pages read for a book (on paper or an e-reader), whatever the options
        QString finishing = {}; // "Writing…"
    };

    OutputWriter() = default;
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;
    virtual ~OutputWriter() = default;

    virtual Needs needs() const = 0;
    // Makes ready to write the file at the path; throws when it cannot be written.
    virtual void open(const QString& path) = 0;
    // The part of the page at this index is final.
    virtual void add(const ComposedPage& page, qsizetype part) = 0;
    // Goes on with what it does with the parts added, without waiting: for the time the run waits.
    virtual void meanwhile() {}
    // Writes what is left of the file, every part having been added, and puts it in place. Gives
    // what is to be said of it (empty: nothing).
    virtual QString finish(const ComposedPage& page) = 0;
    // Leaves the file as it was, and nothing behind.
    virtual void discard() = 0;
};
