#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// A joined page's markup (a body's content as the browser serializes it) made into the body of an
// XHTML document that an e-book reader shows and an EPUB validator accepts. The markup is parsed
// as a browser parses it (gumbo), and written again as XML: every name one that XML allows, every
// character one that it allows, void elements closed, entities as characters. What an e-book may
// not run or fetch is left out: scripts, event handlers, frames, embedded objects, media, forms'
// actions, templates. Elements that HTML no longer knows (custom elements too) become a <div> or a
// <span>, and attributes that it does not know on an element are left out; the elements that stand
// for a page's <html> and <body> with its styles become a <div> with their name as a class.
struct XhtmlChapter
{
    struct Heading
    {
        int level = 1; // 1 to 3
        QString id;    // given one where it had none
        QString text;
    };
    QString body;            // the markup inside <body>
    QList<Heading> headings; // its h1 to h3, in order
    bool svg = false;        // whether it holds SVG, or MathML
    bool mathMl = false;

    // What the chapter's links and pictures become.
    struct Links
    {
        // The address, relative to the chapter, of the place a fragment names ("chapter-2.xhtml#x",
        // "#x" in the same chapter), or an empty string when no chapter holds it: the link goes.
        std::function<QString(const QString& name)> place;
        // The address within the package of the picture at this data: address, or an empty string
        // when it cannot be held: its alternative text stands instead (as for any other picture).
        std::function<QString(const QString& dataAddress)> picture;
    };
    static XhtmlChapter fromMarkup(const QString& markup, const Links& links);
    // A picture of SVG (a file of its own) as a reader shows it and a validator accepts it: what the
    // chapters' SVG keeps of it, the pictures it holds as the addresses that picture() gives them;
    // empty when it holds no picture.
    static QByteArray svgPicture(const QByteArray& svg, const std::function<QString(const QString& dataAddress)>& picture);
    // The names a fragment of a link may name in the markup: ids, and the names of <a> elements.
    static QSet<QString> namesIn(const QString& markup);
};
