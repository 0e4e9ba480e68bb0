#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>

class ComposedPage;
class PageStyling;

// The joined pages as an EPUB 3 book (written as a zip with libzip): one XHTML chapter a joined
// page, in order (see XhtmlChapter), a navigation document that lists each chapter under its name
// and its headings under it (and opens the reading order, with a contents list), an NCX for older
// readers, and the package document. Links to a place in a joined page lead to it in its chapter;
// the pictures the pages received (data: addresses in their markup) are files of the package, each
// once, those in a format that a reader may not show (WebP, AVIF, ...) converted to PNG; the style
// sheets of pages read with their styles are files too, each once, their fonts and pictures with
// them, linked from the chapters that use them.
class EpubBook
{
public:
    struct Options
    {
        bool contents = false;         // the navigation document opens the reading order
        QString fallbackLanguage = {}; // when the first page names none ("en" when empty)
        QString identifier = {};       // unique: a new one when empty
        QDateTime modified = {};       // now when invalid
        // Called after each chapter is made, so that a window stays alive while a long book is made.
        std::function<void()> meanwhile = {};
    };
    // Hands the book's bytes over in pieces. Throws Failure when it cannot be made.
    // The styling holds the styles of the page's parts.
    static void write(const ComposedPage& page, const PageStyling& styling, const Options& options,
                      const std::function<void(QByteArrayView)>& put);
};
