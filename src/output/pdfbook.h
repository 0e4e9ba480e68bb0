#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One PDF of PDFs printed one after another (each joined page on sheets of its own), as printing
// them all as one document would have made it. Each part is read with qpdf and its objects written
// out, renumbered, before the next is read: the memory it takes does not grow with the book's length.
//   - the sheets of each part in order, their links kept: a jump to a name leads to the place of
//     that name in the part that holds it (a part's stand-ins for names of other parts give way to
//     them; a name that two parts hold is renamed in the later one, its jumps with it);
//   - one outline: an entry for each part under its title, leading to its first sheet, its own
//     outline (its headings) under it;
//   - one structure tree for screen readers: one document, each part's a part of it, in order;
//   - the title given, the language of the first part, page labels 1 to n, and, when asked, each
//     sheet's number at the foot of it, counted across the parts.
namespace PdfBook {

struct Part
{
    QString path;         // the PDF printed for it
    QString title;        // its outline entry's
    QStringList standIns; // the names it stood in for (see Printer::printToPdf())
};

struct Options
{
    QString title;
    bool pageNumbers = true;
    // Called after each part is read, so that a window stays alive while a long book is made.
    std::function<void()> meanwhile = {};
};

struct Merged
{
    qsizetype sheets = 0;
    bool tagged = false;
};

// Hands the PDF over in pieces. Throws Failure when a part cannot be read or the PDF made.
Merged merge(const QList<Part>& parts, const Options& options, const std::function<void(QByteArrayView)>& write);

} // namespace PdfBook
