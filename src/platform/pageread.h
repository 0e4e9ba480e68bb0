#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>

// What a loading view reads of a page for the join (see LoadingView::read()). The browser's own
// parser and serializer find the places below, so that nothing has to parse the markup again.

// A place in a page's markup where it names one of its own names (an id, the name of an <a> or a
// <map>) or refers to one, or links to a page: what a shaping of the joined file may change.
struct Reference
{
    enum Kind
    {
        Name,     // an id, or the name of an <a> or <map>
        Fragment, // "#name": a fragment link, an SVG reference, a usemap
        NameList, // names apart by blanks: for, list, form, headers, the aria attributes that hold ids
        CssUrls,  // a style, or an SVG presentation attribute, with url(#name) in it
        Link      // a link (<a>, <area>) to another address
    };
    // How the markup writes the value where it stands: escaped as an attribute's value, as the
    // text of an element (that of an SVG <style>), or as it is (the raw text of an HTML <style>).
    enum Written
    {
        InAttribute,
        AsText,
        AsRawText
    };
    Kind kind = Name;
    qsizetype at = 0;     // where it stands in the markup
    qsizetype length = 0; // how long it is there
    QString value = {};   // what it holds, unescaped
    Written written = InAttribute;
    QString linkTarget = {}; // for a Link: the address it leads to, without its fragment
    QString fragment = {};   // for a Link: its fragment
    bool operator==(const Reference&) const = default;
};

// The style sheets that applied to a page, made to apply to its part of a joined file: a
// <quiltpage-html data-quiltpage-root> that stands for its <html> (with the attributes
// rootAttributes, and the style frame) around a <quiltpage-body> that stands for its <body> (with
// bodyAttributes), in an element that the rules of each sheet are to be scoped to (html, :root and
// body aim at the elements that stand for them). The global rules (font faces, keyframes, ...)
// stand for the whole document, their names made the page's site's own. Sizes in rem follow the
// variable --quiltpage-rem that the frame sets.
struct PageStyles
{
    struct Sheet
    {
        QString scoped;
        QString global;
        bool operator==(const Sheet&) const = default;
    };
    using Attributes = QList<std::pair<QString, QString>>;
    QList<Sheet> sheets = {}; // in the order they apply
    QString frame = {};       // the outer element's own style
    Attributes rootAttributes = {};
    Attributes bodyAttributes = {};
    bool operator==(const PageStyles&) const = default;
};

// A part of a page's markup that may be a bar its site repeats on its pages (a header, a menu, a
// Prev/Next bar, a banner): an element beside the one that holds most of the page's text, or beside
// one of its ancestors, in a run of such elements (those before it, those after it, or the children
// of a body that holds the page's text itself); never a part of the element that holds the page's own text. What tells
// whether another page of the site has it too: where it stands (place: the names and classes of its elements from the
// body; its place among its siblings), hashes of its markup and of its text (empty: it has none), what each of its
// links says first (its first text, or the alternative text of a picture; a link that says nothing is not among
// them), whether it is a table of the page's own contents (half its text or more links to places in it) and whether it is
// a menu (navigation, a side bar, a search, links to the pages before and after it).
struct PageBlock
{
    qsizetype at = 0; // where it stands in the markup
    qsizetype length = 0;
    int run = 0;
    QString place = {};
    int fromStart = 0;
    int fromEnd = 0;
    QString markupHash = {};
    QString textHash = {};
    qsizetype textLength = 0;
    QStringList linkTexts = {};
    qsizetype words = 0; // in its text
    bool listsContent = false;
    bool menu = false;
    bool operator==(const PageBlock&) const = default;
};

// A page as read for the join.
struct PageRead
{
    // Which content the markup is, when only the main content is asked for.
    enum MainContent
    {
        Body,   // the whole body
        Marked, // the main content the page marks
        Guessed // what an article reader takes for the page's text, as the page marks none
    };

    QString markup;             // see LoadingView::read()
    QString title = {};         // the document's title
    QStringList addresses = {}; // the address it was loaded from, then its own when it differs,
                                // without their fragments
    // When read for shaping: what the markup's fragments may name (its ids, and the names of its <a>
    // and <map> elements), the places that name or refer to them or link to a page (in order), and
    // the text of its first heading.
    QStringList names = {};
    QList<Reference> references = {};
    QString heading = {};
    // When read with its styles.
    std::optional<PageStyles> styles = std::nullopt;
    MainContent mainContent = Body;
    // The language its root element names, and the author its metadata names (empty: none).
    QString language = {};
    QString author = {};
    // Whether it shows a password field: a sign-in form.
    bool asksForPassword = false;
    // What names the page in a list of pages: its title, else its first heading, else its address.
    QString name() const
    {
        const QString trimmed = title.trimmed();
        return !trimmed.isEmpty() ? trimmed : !heading.isEmpty() ? heading : addresses.value(0);
    }
    // When read for the bars of its site: its blocks, in order, and how much text it holds in all.
    QList<PageBlock> blocks = {};
    qsizetype textLength = 0;
    // When its content was taken as an article reader takes it: the words of the content, and of what
    // the reader left out of it.
    qsizetype contentWords = 0;
    qsizetype readerLeftOutWords = 0;
    bool operator==(const PageRead&) const = default;
};
