/*
 * Checks XhtmlChapter, which turns a page's HTML markup into a body an XHTML book chapter can
 * hold, by comparing the body made with the one expected and by parsing it as XML. The chapter()
 * helper supplies the two resolvers fromMarkup needs: one maps a fragment name to a link target,
 * and the other maps an image source to a file in the book. The other tests check the separate SVG
 * picture cleaner, the list of headings with their ids, and which names links may lead to.
 */
#include "output/xhtmlchapter.h"

#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

XhtmlChapter chapter(const QString& markup)
{
    // here maps to #here and there to other.xhtml#there; a PNG data URL maps to images/a.png.
    // Everything else maps to an empty string, which the rows treat as no target, so #gone loses
    // its href and the unknown image gives way to its alt text.
    const XhtmlChapter::Links links{
        [](const QString& name) {
            return name == u"here" ? u"#here"_s : name == u"there" ? u"other.xhtml#there"_s : QString();
        },
        [](const QString& data) { return data.startsWith(u"data:image/png") ? u"images/a.png"_s : QString(); }};
    return XhtmlChapter::fromMarkup(markup, links);
}

} // namespace

// A page's markup as an XHTML chapter's body.
class XhtmlChapterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesWellFormedXhtml_data();
    void writesWellFormedXhtml();
    void cleansSvgPictures();
    void listsHeadingsWithIds();
    void namesTheLinksMayLeadTo();
};

void XhtmlChapterTest::writesWellFormedXhtml_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("absent");
    // Each row gives the markup, the exact body expected, and a piece of text that must appear
    // nowhere in it.
    QTest::newRow("void elements, entities, characters XML forbids")
        << u"<p>a<br>b&nbsp;&amp;<\u000C\u0001<hr><img src=\"data:image/png;base64,AA==\" alt=\"x\">"_s
        << u"<p>a<br/>b\u00a0&amp;&lt; \uFFFD</p><hr/><img src=\"images/a.png\" alt=\"x\"/>"_s << u"\u000C"_s;
    // Event attributes, script, iframe, video and the input all vanish; the form survives as an
    // empty div.
    QTest::newRow("what runs or fetches")
        << u"<p onclick=\"go()\" class=\"c\">t<script>x()</script></p><iframe src=\"https://a.example/\"></iframe>"
           "<video src=\"v.mp4\"></video><form action=\"https://a.example/\"><input type=\"text\" name=\"q\"></form>"_s
        << u"<p class=\"c\">t</p><div></div>"_s << u"script"_s;
    // Controls keep only what they display: the label, textarea and button text become spans, and
    // a select keeps just the selected option's text, B.
    QTest::newRow("a form's controls: what they show")
        << u"<form><label for=\"q\">Search</label><input name=\"q\"><select><option>A</option><option selected>B"
           "</option></select><textarea>t</textarea><button type=\"submit\">Go</button></form>"_s
        << u"<div><span>Search</span>B<span>t</span><span>Go</span></div>"_s << u"input"_s;
    // A div inside a span inside h2 becomes a span styled display: block; a span that holds blocks
    // becomes a div. The h2 also gets the made id heading-1.
    QTest::newRow("blocks where only text may stand, text that holds blocks")
        << u"<h2><span><div>a</div></span></h2><span class=\"s\"><div>b</div><ul><li>c</li></ul></span>"_s
        << u"<h2 id=\"heading-1\"><span><span style=\"display: block\">a</span></span></h2><div class=\"s\"><div>b"
           "</div><ul><li>c</li></ul></div>"_s
        << u"<span><div"_s;
    // Inside ul, stray content becomes an li of its own, the wrapping div gives way to its li, and
    // an empty span goes; an li or dt outside a list becomes a div. In dl, a dd with no dt before
    // it gets an empty dt.
    QTest::newRow("lists hold their items alone")
        << u"<ul><div class=\"row\"><li>a</li></div><a href=\"#here\">b</a>text<span></span></ul><li>c</li>"
           "<dl><dd>d</dd><dt>e</dt><div><dt>f</dt><dd>g</dd></div><dt>h</dt></dl><dt>i</dt>"_s
        << u"<ul><li>a</li><li><a href=\"#here\">b</a></li><li>text</li></ul><div>c</div><dl><dt></dt><dd>d</dd>"
           "<dt>e</dt><dt>f</dt><dd>g</dd><dt>h</dt><dd></dd></dl><div>i</div>"_s
        << u"<ul><div"_s;
    // A figcaption stays one only as the first or last child; one in the middle becomes a div.
    QTest::newRow("a figure's caption first or last")
        << u"<figure><figcaption>a</figcaption><p>b</p><figcaption>c</figcaption><p>d</p></figure>"_s
        << u"<figure><figcaption>a</figcaption><p>b</p><div>c</div><p>d</p></figure>"_s << u"<figcaption>c"_s;
    // aria-hidden and dir are lowered to their allowed case; the style keeps only color; a time
    // whose datetime is no valid date becomes a span. tabindex x, aria-expanded, type disc, value
    // x, the a's rel and type, and the span's width and href all go.
    QTest::newRow("attribute values a book allows")
        << u"<div role=\"navigation\" tabindex=\"x\" aria-expanded=\"true\" aria-hidden=\"TRUE\" dir=\"RTL\" "
           "style=\"*zoom: 1; color: red; direction: rtl\"><time datetime=\"PDT08:05\">a</time><time "
           "datetime=\"2015-12-24T17:00:00Z\">b</time><ol type=\"disc\" start=\"2\"><li value=\"x\">c</li></ol><a "
           "rel=\"nofollow\" type=\"button\">d</a><span width=\"1\" href=\"https://a.example/\">e</span></div>"_s
        << u"<div role=\"navigation\" aria-hidden=\"true\" dir=\"rtl\" style=\"color: red\"><span>a</span><time "
           "datetime=\"2015-12-24T17:00:00Z\">b</time><ol start=\"2\"><li>c</li></ol><a>d</a><span>e</span></div>"_s
        << u"tabindex"_s;
    // A trailing dt with no dd after it gets an empty dd.
    QTest::newRow("a term without a description")
        << u"<dl><dt>a</dt><dt>b</dt><dd>c</dd><dt>d</dt></dl>"_s
        << u"<dl><dt>a</dt><dt>b</dt><dd>c</dd><dt>d</dt><dd></dd></dl>"_s << u"<dt>d</dt></dl>"_s;
    // Attribute names XML cannot hold, such as @click and :a, are dropped; an unknown element
    // becomes a span around inline content and a div around a block.
    QTest::newRow("names XML does not allow, and unknown elements")
        << u"<div @click=\"x\" :a=\"b\" data-ok=\"1\"><my-card><b>bold</b></my-card><x-box><p>p</p></x-box></div>"_s
        << u"<div data-ok=\"1\"><span><b>bold</b></span><div><p>p</p></div></div>"_s << u"@click"_s;
    // Fragments go through the name resolver, so there becomes other.xhtml#there and gone, which
    // has no target, loses its href. The javascript: link loses its href, the web link keeps its
    // &amp;, and name becomes id.
    QTest::newRow("links: to a chapter's place, to the web, to nothing")
        << u"<a href=\"#there\">1</a><a href=\"#gone\">2</a><a href=\"javascript:x()\">3</a>"
           "<a href=\"https://a.example/p?q=1&amp;r\">4</a><a name=\"here\">5</a><a href=\"#here\">6</a>"_s
        << u"<a href=\"other.xhtml#there\">1</a><a>2</a><a>3</a><a href=\"https://a.example/p?q=1&amp;r\">4</a>"
           "<a id=\"here\">5</a><a href=\"#here\">6</a>"_s
        << u"javascript"_s;
    // Nested links are split so none holds another and none stands between ul and li; the repeated
    // id x survives only on the first.
    QTest::newRow("a link the browser made again where XHTML allows none")
        << u"<a id=\"x\"><ul><a id=\"x\"><li><a id=\"x\"></a><a href=\"#here\">t<a id=\"x\">u</a></a></li></a></ul></a>"_s
        << u"<a id=\"x\"></a><ul><li><a></a><a></a><a href=\"#here\">t</a><a>u</a></li></ul>"_s << u"<ul><a"_s;
    // An image whose source resolves to nothing is replaced by its alt text, or by nothing when it
    // has none.
    QTest::newRow("a picture the chapter cannot hold: its text")
        << u"<p><img src=\"https://a.example/a.png\" alt=\"a map\"><img src=\"data:image/x-unknown,AA\"></p>"_s
        << u"<p>a map</p>"_s << u"<img"_s;
    // A repeated id stays only on its first element; border, summary and width go, and a tbody is
    // added around the row.
    QTest::newRow("a repeated id, obsolete attributes")
        << u"<table border=\"1\" summary=\"s\"><tr><td id=\"d\" width=\"50%\">1</td><td id=\"d\" colspan=\"2\">2</td>"
           "</tr></table>"_s
        << u"<table><tbody><tr><td id=\"d\">1</td><td colspan=\"2\">2</td></tr></tbody></table>"_s << u"summary"_s;
    // A declaration that would fetch is dropped even when url is spelled with a CSS escape or
    // written as image-set, and p loses its style when nothing is left; url(#m), a fragment,
    // stays.
    QTest::newRow("styles that would fetch, however written")
        << u"<p style=\"background: u\\72l(https://a.example/1.png)\">a</p><p style=\"background: "
           "image-set('https://a.example/2.png' 1x)\">b</p><p style=\"mask: url(#m); color: red\">c</p>"_s
        << u"<p>a</p><p>b</p><p style=\"mask: url(#m); color: red\">c</p>"_s << u"a.example"_s;
    // The style element with @import, a fill with a web url, and set and animate that would write
    // a javascript: href all go. The rects gain width and height 0, the fragment fill stays, and
    // the link gets a title naming its target.
    QTest::newRow("SVG that would fetch, or set a link")
        << u"<svg><style>@import url(https://a.example/s.css);</style><rect fill=\"url(https://a.example/#p)\"/>"
           "<rect fill=\"url(#g)\"/><a href=\"#here\"><set attributeName=\"href\" to=\"javascript:x()\"/></a>"
           "<animate attributeName=\"xlink:href\" values=\"javascript:y()\"/></svg>"_s
        << u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><rect width=\"0\" "
           "height=\"0\"></rect><rect fill=\"url(#g)\" width=\"0\" height=\"0\"></rect><a href=\"#here\"><title>#here"
           "</title></a></svg>"_s
        << u"javascript"_s;
    // onload, the script, the HTML title attribute and the web image go; viewBox keeps its case,
    // and use's fragment href stays.
    QTest::newRow("SVG keeps its names, loses its scripts and what HTML put on it")
        << u"<svg viewBox=\"0 0 1 1\" onload=\"x()\" title=\"t\"><linearGradient id=\"g\"></linearGradient><script>x()"
           "</script><use href=\"#g\"></use><image src=\"https://a.example/1.png\" border=\"0\"></image></svg>"_s
        << u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 1 "
           u"1\">"
           "<linearGradient id=\"g\"></linearGradient><use href=\"#g\"></use></svg>"_s
        << u"a.example"_s;
    // A path takes no reference, so its xlink:href goes; the link to x.html becomes a g around its
    // text.
    QTest::newRow("a reference where SVG takes none, a link to nowhere")
        << u"<svg><path id=\"p\" d=\"M0 0\"/><path d=\"M1 1\" xlink:href=\"#p\"/><a xlink:href=\"x.html\"><text>t"
           "</text></a></svg>"_s
        << u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><path id=\"p\" "
           "d=\"M0 0\"></path><path d=\"M1 1\"></path><g><text>t</text></g></svg>"_s
        << u"xlink:href"_s;
    // A summary outside details becomes a div; inside details it stays.
    QTest::newRow("a summary of no details")
        << u"<section><summary><div>About</div></summary></section><details><summary>More</summary>x</details>"_s
        << u"<section><div><div>About</div></div></section><details><summary>More</summary>x</details>"_s
        << u"<summary><div>"_s;
    // A link in an app's own scheme and about:blank lose their href, while mailto: keeps its href.
    QTest::newRow("links a reader cannot follow")
        << u"<a href=\"whatsapp://send?text=x\">Share</a> <a href=\"about:blank\">b</a> <a href=\"mailto:a@b.example\">m</a>"_s
        << u"<a>Share</a> <a>b</a> <a href=\"mailto:a@b.example\">m</a>"_s << u"whatsapp"_s;
}

void XhtmlChapterTest::writesWellFormedXhtml()
{
    QFETCH(QString, markup);
    QFETCH(QString, written);
    QFETCH(QString, absent);
    const XhtmlChapter made = chapter(markup);
    QCOMPARE(made.body, written);
    QVERIFY(!made.body.contains(absent));
    // The body is wrapped in an XHTML body element and read to the end; any well-formedness error
    // fails the row with the reader's message.
    QXmlStreamReader reader(u"<body xmlns=\"http://www.w3.org/1999/xhtml\">"_s + made.body + u"</body>");
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void XhtmlChapterTest::cleansSvgPictures()
{
    const QByteArray svg = "<?xml version=\"1.0\"?><!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\" "
                           "viewBox=\"0 0 2 2\"><script>x()</script><image href=\"data:image/png;base64,AA==\"/>"
                           "<path d=\"M0 0\" xlink:href=\"#a\"/></svg>";
    // svgPicture drops the doctype, script and the path's xlink:href, maps the data image through
    // the resolver to 1.png, adds the xlink namespace, and writes an XML declaration and a
    // trailing newline.
    QCOMPARE(XhtmlChapter::svgPicture(svg, [](const QString& data) { return data.startsWith(u"data:") ? u"1.png"_s : QString(); }),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 2 2\"><image href=\"1.png\"></image>"
             "<path d=\"M0 0\"></path></svg>\n");
    // Markup that is no SVG picture gives an empty result, here even with no resolver at all.
    QVERIFY(XhtmlChapter::svgPicture("<p>not a picture</p>", {}).isEmpty());
}

void XhtmlChapterTest::listsHeadingsWithIds()
{
    // Only two headings are expected: the h1 and the h2 Two. The h4, the blank h3, and the
    // headings inside the note div and aside are left out.
    const XhtmlChapter made =
        chapter(u"<h1 id=\"top\">Top <em>one</em></h1><p id=\"heading-2\">x</p><h2>Two</h2><h4>Four</h4><h3> </h3>"
                u"<div class=\"note\"><h3 class=\"title\">Note</h3></div><aside><h2>Aside</h2></aside>"_s);
    QCOMPARE(made.headings.size(), 2);
    QCOMPARE(made.headings.at(0).id, u"top"_s);
    // The heading's text joins its inline children, so Top and the em's one read Top one.
    QCOMPARE(made.headings.at(0).text, u"Top one"_s);
    QCOMPARE(made.headings.at(1).level, 2);
    // A made id never takes one the chapter holds.
    QCOMPARE(made.headings.at(1).id, u"heading-3"_s);
    // The made id is written into the body as well as into the list.
    QVERIFY(made.body.contains(u"<h2 id=\"heading-3\">Two</h2>"_s));
}

// A link leads to an element of HTML, not to a symbol of SVG.
void XhtmlChapterTest::namesTheLinksMayLeadTo()
{
    // An a's name attribute counts as a name alongside an element's id.
    QCOMPARE(XhtmlChapter::namesIn(u"<svg><symbol id=\"c\"></symbol></svg><p id=\"d\"></p><a name=\"e\"></a>"_s),
             QSet<QString>({u"d"_s, u"e"_s}));
}

QTEST_GUILESS_MAIN(XhtmlChapterTest)
#include "tst_xhtmlchapter.moc"
