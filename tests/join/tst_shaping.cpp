/*
 * Tests how pages read one by one become the parts of one joined file, and how chapter names come
 * from their titles. The page helper turns markup with {kind:value} marks into a PageRead, noting
 * where each reference lands in the plain markup, so each case can be written as one readable
 * string. shapedPage is checked part by part, each part opening with an anchor numbered from 1,
 * and also on its contents list. ChapterNames::of is checked against the expected names.
 */
#include "join/chapternames.h"
#include "join/shaping.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
// QTest columns and QFETCH can only hold a list of pages once the type is declared to the
// meta-type system.
Q_DECLARE_METATYPE(QList<PageRead>)

namespace {

// A page as a read for shaping gives it, written as markup in which {kind:value} marks each
// reference (which holds no "}"): {name:top}, {fragment:#top}, {list:a b}, {css:url(#g)} (in an
// attribute), {sheet:...} (in the raw text of an HTML style sheet), {svgsheet:...} (in the text of
// an SVG one, escaped there), {link:http://host/b.html#x}. The names are those of its {name:...}
// marks.
PageRead page(const QString& address, const QString& marked, const QString& title = {}, const QString& heading = {})
{
    // The three style-sheet kinds all become CssUrls; they differ only in the escaping mode picked
    // when the Reference is built below.
    static const QHash<QString, Reference::Kind> kinds = {
        {u"name"_s, Reference::Name},   {u"fragment"_s, Reference::Fragment}, {u"list"_s, Reference::NameList},
        {u"css"_s, Reference::CssUrls}, {u"sheet"_s, Reference::CssUrls},     {u"svgsheet"_s, Reference::CssUrls},
        {u"link"_s, Reference::Link}};
    // The value stops at the first "}", so "{name:top}" captures "name" and "top".
    static const QRegularExpression mark(u"\\{(\\w+):([^}]*)\\}"_s);
    PageRead read{QString(), title, {address}};
    read.heading = heading;
    // The index in marked just past the last mark; the text between marks is copied across as it
    // stands.
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : mark.globalMatch(marked)) {
        read.markup += marked.sliced(copied, match.capturedStart() - copied);
        const QString kind = match.captured(1);
        QString written = match.captured(2);
        // Escapes "&" first so that the "&" of the entities added for "<" and ">" is not escaped
        // again: "rect<b, p&q" becomes "rect&lt;b, p&amp;q".
        if (kind == u"svgsheet"_s)
            written.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
        // at is where the written text is about to be appended, and length is that written (maybe
        // escaped) size, while value keeps the text as marked. In "<h1 id=\"{name:top}\">", for
        // instance, at is 8 and length is 3.
        Reference reference{kinds.value(kind), read.markup.size(), written.size(), match.captured(2),
                            kind == u"sheet"_s      ? Reference::AsRawText
                            : kind == u"svgsheet"_s ? Reference::AsText
                                                    : Reference::InAttribute};
        // Only name marks add to the page's names, in the order they appear.
        if (reference.kind == Reference::Name)
            read.names.append(reference.value);
        if (reference.kind == Reference::Link) {
            const QUrl url(reference.value);
            reference.linkTarget = url.adjusted(QUrl::RemoveFragment).toString();
            reference.fragment = url.fragment(QUrl::FullyEncoded);
        }
        read.markup += written;
        read.references.append(reference);
        copied = match.capturedEnd();
    }
    // The tail after the last mark, or all of marked when there is no mark.
    read.markup += marked.sliced(copied);
    return read;
}

} // namespace

// The joined file's shape, made from the pages as read: unique names, links within the file, a
// contents list.
class ShapingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapesThePages_data();
    void shapesThePages();
    void listsThePagesFirst();
    void namesChaptersWithoutTheirSitesName_data();
    void namesChaptersWithoutTheirSitesName();
};

// Each row gives the pages, whether links among them are turned into in-file links, and the
// expected part of each page, in order.
void ShapingTest::shapesThePages_data()
{
    QTest::addColumn<QList<PageRead>>("pages");
    QTest::addColumn<bool>("linkPages");
    QTest::addColumn<QStringList>("parts");
    const QString a = u"http://host/a.html"_s;
    const QString b = u"http://host/b.html"_s;

    // Page a takes "top" first, so b's "top" becomes "top-2" and every kind of reference in b
    // follows it. url(#other) names nothing that was renamed and stays. The attribute's CSS comes
    // back as url('#top-2'), without the spaces inside url().
    QTest::addRow("a name used before is renamed with what refers to it in its page")
        << QList{page(a, u"<h1 id=\"{name:top}\"></h1>"_s),
                 page(b, u"<h1 id=\"{name:top}\"></h1><a href=\"{fragment:#top}\"></a><label for=\"{list:top}\">"
                         "</label><td headers=\"{list:x top}\"></td><rect style=\"{css:fill: url( '#top' )}\"/>"
                         "<style>.a>b { {sheet:mask: url(#top); clip-path: url(#other)} }</style>"_s)}
        << false
        << QStringList{u"<a id=\"quiltpage-1\"></a><h1 id=\"top\"></h1>"_s,
                       u"<a id=\"quiltpage-2\"></a><h1 id=\"top-2\"></h1><a href=\"#top-2\"></a><label for=\"top-2\">"
                       "</label><td headers=\"x top-2\"></td><rect style=\"fill: url('#top-2')\"/>"
                       "<style>.a>b { mask: url(#top-2); clip-path: url(#other) }</style>"_s};
    // "quiltpage-2" in page a clashes with the second page's anchor and becomes "quiltpage-2-2".
    // b's "x" skips "x-2", which b itself uses, and becomes "x-3". c's A&"B becomes A&"B-2 and is
    // written with entities, while b's unrenamed name is left exactly as marked.
    QTest::addRow("a new name takes none that its page or an anchor uses")
        << QList{page(a, u"<p id=\"{name:x}\"></p><p id=\"{name:quiltpage-2}\"></p>"_s),
                 page(b, u"<p id=\"{name:x}\"></p><p id=\"{name:x-2}\"></p><a name=\"{name:A&\"B}\"></a>"_s),
                 page(u"http://host/c.html"_s, u"<a name=\"{name:A&\"B}\"></a>"_s)}
        << false
        << QStringList{u"<a id=\"quiltpage-1\"></a><p id=\"x\"></p><p id=\"quiltpage-2-2\"></p>"_s,
                       u"<a id=\"quiltpage-2\"></a><p id=\"x-3\"></p><p id=\"x-2\"></p><a name=\"A&\"B\"></a>"_s,
                       u"<a id=\"quiltpage-3\"></a><a name=\"A&amp;&quot;B-2\"></a>"_s};
    // The url is rewritten inside the escaped sheet text, and the escapes around it stay.
    QTest::addRow("text put back into an SVG style sheet stays text")
        << QList{page(a, u"<p id=\"{name:g}\"></p>"_s),
                 page(b, u"<g id=\"{name:g}\"></g><svg><style>{svgsheet:rect<b, p&q { fill: url(#g) }</style></svg>"_s)}
        << false
        << QStringList{u"<a id=\"quiltpage-1\"></a><p id=\"g\"></p>"_s,
                       u"<a id=\"quiltpage-2\"></a><g id=\"g-2\"></g><svg><style>rect&lt;b, p&amp;q "
                       "{ fill: url(#g-2) </style></svg>"_s};
    // Both CSS spellings of the name, "a\:b" and "a\3A b", resolve to "a:b" and are written back
    // as the plain renamed "a:b-2".
    QTest::addRow("a reference with CSS escapes follows its renamed name")
        << QList{page(a, u"<p id=\"{name:a:b}\"></p>"_s),
                 page(b, u"<p id=\"{name:a:b}\"></p><rect style=\"{css:fill: url(#a\\:b)}\"/>"
                         "<rect style=\"{css:fill: url('#a\\3A b')}\"/>"_s)}
        << false
        << QStringList{u"<a id=\"quiltpage-1\"></a><p id=\"a:b\"></p>"_s,
                       u"<a id=\"quiltpage-2\"></a><p id=\"a:b-2\"></p><rect style=\"fill: url(#a:b-2)\"/>"
                       "<rect style=\"fill: url('#a:b-2')\"/>"_s};
    // In the attribute the renamed name is written with entities. In the raw style sheet its "<"
    // becomes "\3C ", so no "</style" appears there to end the element early.
    QTest::addRow("a renamed name cannot end the style sheet it stands in")
        << QList{page(a, u"<p id=\"{name:a</style>}\"></p>"_s),
                 page(b,
                      u"<p id=\"{name:a</style>}\"></p><style>rect { {sheet:fill: url(#a\\3C/style\\3E)} }</style>"_s)}
        << false
        << QStringList{u"<a id=\"quiltpage-1\"></a><p id=\"a</style>\"></p>"_s,
                       u"<a id=\"quiltpage-2\"></a><p id=\"a&lt;/style&gt;-2\"></p>"
                       "<style>rect { fill: url(#a\\3C /style>-2) }</style>"_s};
    // b's #install leads to its renamed "install-2". A fragment b lacks (#gone), or none at all,
    // leads to b's page anchor. The encoded café matches the name café. The unjoined c.html and
    // the https address stay as they are. b is joined twice, and its links go to the first copy,
    // quiltpage-2.
    QTest::addRow("links among the joined pages lead within the file")
        << QList{page(a,
                      u"<h2 id=\"{name:install}\"></h2><h2 id=\"{name:café}\"></h2>"
                      "<a href=\"{link:http://host/b.html#install}\"></a><a href=\"{link:http://host/b.html#gone}\">"
                      "</a><a href=\"{link:http://host/b.html}\"></a><a href=\"{link:http://host/a.html#caf%C3%A9}\">"
                      "</a><a href=\"{link:http://host/c.html#install}\"></a><a href=\"{link:https://host/b.html}\">"
                      "</a>"_s),
                 page(b, u"<h2 id=\"{name:install}\"></h2>"_s), page(b, u"<p id=\"{name:twice}\"></p>"_s)}
        << true
        << QStringList{u"<a id=\"quiltpage-1\"></a><h2 id=\"install\"></h2><h2 id=\"café\"></h2>"
                       "<a href=\"#install-2\"></a><a href=\"#quiltpage-2\"></a><a href=\"#quiltpage-2\"></a>"
                       "<a href=\"#café\"></a><a href=\"http://host/c.html#install\"></a>"
                       "<a href=\"https://host/b.html\"></a>"_s,
                       u"<a id=\"quiltpage-2\"></a><h2 id=\"install-2\"></h2>"_s,
                       u"<a id=\"quiltpage-3\"></a><p id=\"twice\"></p>"_s};
    QTest::addRow("without linkPages links keep their addresses")
        << QList{page(a, u"<a href=\"{link:http://host/b.html}\"></a>"_s), page(b, u""_s)} << false
        << QStringList{u"<a id=\"quiltpage-1\"></a><a href=\"http://host/b.html\"></a>"_s,
                       u"<a id=\"quiltpage-2\"></a>"_s};
}

void ShapingTest::shapesThePages()
{
    QFETCH(QList<PageRead>, pages);
    QFETCH(bool, linkPages);
    QFETCH(QStringList, parts);
    // With contents off, the contents string must stay empty, as checked below.
    const ShapedPage shaped = shapedPage(pages, {.linkPages = linkPages, .contents = false});
    QCOMPARE(shaped.parts, parts);
    QCOMPARE(shaped.contents, QString());
}

void ShapingTest::listsThePagesFirst()
{
    // The title is trimmed and escaped for the list; a page without a title uses its heading, and
    // one with neither uses its address.
    const QList<PageRead> pages{page(u"http://host/a.html"_s, u"a"_s, u" Fish & <Chips> "_s),
                                page(u"http://host/b.html"_s, u"b"_s, QString(), u"First heading"_s),
                                page(u"http://host/c.html"_s, u"c"_s)};
    const ShapedPage shaped = shapedPage(pages, {.linkPages = false, .contents = true});
    QCOMPARE(shaped.parts.size(), 3);
    QCOMPARE(shaped.contents, u"<nav id=\"quiltpage-contents\" aria-label=\"Contents\"><ol>"
                              "<li><a href=\"#quiltpage-1\">Fish &amp; &lt;Chips&gt;</a></li>"
                              "<li><a href=\"#quiltpage-2\">First heading</a></li>"
                              "<li><a href=\"#quiltpage-3\">http://host/c.html</a></li></ol></nav>"_s);
    // The contents list is not put into the parts: the last part is only its anchor and its
    // markup.
    QCOMPARE(shaped.parts.last(), u"<a id=\"quiltpage-3\"></a>c"_s);
}

void ShapingTest::namesChaptersWithoutTheirSitesName_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("names");
    const QStringList three = {u"http://a/1"_s, u"http://a/2"_s, u"http://a/3"_s};
    // " | Node.js v18" is shared by all three, so it is dropped from each.
    QTest::addRow("a suffix every page has")
        << three << QStringList{u"Index | Node.js v18"_s, u"File system | Node.js v18"_s, u"Path | Node.js v18"_s}
        << QStringList{u"Index"_s, u"File system"_s, u"Path"_s};
    // Two of three titles share "MkDocs - ", and the page titled just "MkDocs" keeps its whole
    // title.
    QTest::addRow("a prefix most pages have; the site's page of that name keeps it")
        << three << QStringList{u"MkDocs"_s, u"MkDocs - Getting started"_s, u"MkDocs - User guide"_s}
        << QStringList{u"MkDocs"_s, u"Getting started"_s, u"User guide"_s};
    // "Part 1 - " is shared by only two of five titles, fewer than half, so every title is kept
    // whole.
    QTest::addRow("what fewer than half the pages share is their own")
        << QStringList{u"http://a/1"_s, u"http://a/2"_s, u"http://a/3"_s, u"http://a/4"_s, u"http://a/5"_s}
        << QStringList{u"Part 1 - Setup"_s, u"Part 1 - Use"_s, u"Part 2 - End"_s, u"Part 3 - More"_s, u"Index"_s}
        << QStringList{u"Part 1 - Setup"_s, u"Part 1 - Use"_s, u"Part 2 - End"_s, u"Part 3 - More"_s, u"Index"_s};
    QTest::addRow("a page alone keeps its name; so does one of another site")
        << QStringList{u"http://a/1"_s, u"http://b/1"_s, u"http://b/2"_s}
        << QStringList{u"One - Site A"_s, u"Two - Site A"_s, u"Three - Site B"_s}
        << QStringList{u"One - Site A"_s, u"Two - Site A"_s, u"Three - Site B"_s};
}

void ShapingTest::namesChaptersWithoutTheirSitesName()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, titles);
    QList<PageRead> pages;
    // Each page has only an address and a title, with empty markup.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        pages.append(page(addresses.at(i), {}, titles.at(i)));
    // QTEST compares with the "names" column of the current row.
    QTEST(ChapterNames::of(pages), "names");
}

QTEST_GUILESS_MAIN(ShapingTest)
#include "tst_shaping.moc"
