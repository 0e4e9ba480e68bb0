/*
 * Joins pages of two clashing sites in process with their page styles kept, then opens the joined
 * file in the same browser and checks that each part looks as its page did when loaded alone.
 * initTestCase serves a manual of three pages sharing one sheet, with an imported sheet, a web
 * font, a rem size, a registered custom property and a theme class set by script, and a blog that
 * reuses the class, the font family and the property. The looks expression is evaluated once per
 * page and once per part, each after load and fonts, giving one line each to compare.
 */
#include "cli/joininprocess.h"
#include "support/files.h"
#include "support/testhttpserver.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Each wait for a page to finish loading, or for its fonts to be ready, may take up to 60 s.
constexpr int loadTimeout = 60000;

// Served as image/gif for the manual's body background and for the chapter picture the
// self-contained file must embed.
const QByteArray dot = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// Both sites name their font "Clash" but serve different files, so the text width in the looks
// tells which file a part got.
QByteArray fontFile(const char* name)
{
    return readFile(u"/usr/share/fonts/truetype/liberation/"_s + QLatin1String(name));
}

// What a page shows of its note, its header and its canvas, as its reader sees them.
const QString looks =
    u"(() => { const s = e => e ? getComputedStyle(e) : null; const note = root.querySelector('#note');"
    " const text = root.querySelector('#note span'); const header = root.querySelector('header');"
    " return [s(note).color, s(note).backgroundColor, s(note).fontSize, s(note).borderLeftWidth,"
    " Math.round(text.getBoundingClientRect().width), header ? s(header).position + ' ' +"
    " (header.getBoundingClientRect().top - root.getBoundingClientRect().top) : 'no header',"
    " canvas()].join(' | '); })()"_s;

} // namespace

// Pages of two sites whose styles clash (the same class, the same font family and the same custom
// property, styled and made otherwise), joined with their styles: each part looks as its page did.
class PageStylesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachPartLooksAsItsPage();
    void theMainContentKeepsTheLookOfItsAncestors();
    void aSelfContainedFileFetchesNothing();

private:
    // Manual, blog, then the manual's other two pages, so the manual's parts are split by another
    // site's part.
    QStringList addresses() const;
    // The looks of each page as loaded, or of each part of a joined file.
    QStringList looksOfPages();
    QStringList looksOfParts(const QString& file);
    // Waits until the page is complete and its fonts are loaded, then evaluates the expression and
    // returns its result as a string.
    QString evaluateWhenShown(ChromiumView& view, const QString& expression);

    TestHttpServer m_manual; // one site: a manual of three pages with one sheet
    TestHttpServer m_blog;   // another
    // One browser shared by the in-process joins and by the views the tests open.
    std::shared_ptr<ChromiumBrowser> m_browser;
    QTemporaryDir m_folder;
};

void PageStylesTest::initTestCase()
{
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
    m_manual.setPage(u"/a/base.css"_s, ".note { border-left: 3px solid rgb(1, 2, 3) }", "text/css");
    // The imported base.css gives the note its 3px border; html at 62.5% makes 1 rem 10px, so
    // 1.6rem is 16px; --tone is set nowhere, so the note shows its initial rgb(200, 0, 0); the
    // dark background needs the class the page's script adds.
    m_manual.setPage(u"/a/manual.css"_s,
                     "@import url(\"base.css\");\n"
                     "@font-face { font-family: \"Clash\"; src: url(\"clash.ttf\"); }\n"
                     "html { font-size: 62.5% }\n"
                     "@property --tone { syntax: \"<color>\"; inherits: true; initial-value: rgb(200, 0, 0) }\n"
                     ".note { color: var(--tone); font-family: \"Clash\"; font-size: 1.6rem }\n"
                     ".dark .note { background-color: rgb(10, 20, 30) }\n"
                     ".doc h1 { color: rgb(0, 120, 0) }\n"
                     "body { background: rgb(250, 240, 230) url(\"paper.gif\") }\n",
                     "text/css");
    m_manual.setPage(u"/a/clash.ttf"_s, fontFile("LiberationMono-Regular.ttf"), "font/ttf");
    m_manual.setPage(u"/a/paper.gif"_s, dot, "image/gif");
    // Another site's sheet, which the blog's scripts could not read.
    m_manual.setPage(u"/a/banner.css"_s, ".banner { color: rgb(0, 0, 200) }", "text/css");
    // Three pages alike but for the heading, each with the theme script and the note inside
    // div.doc and main.
    for (const QString& name : {u"one"_s, u"two"_s, u"three"_s})
        m_manual.setPage(u"/a/"_s + name + u".html"_s,
                         "<!DOCTYPE html><html><head><link rel=stylesheet href=\"manual.css\"><script>"
                         "document.documentElement.classList.add('dark')</script></head><body><div class=\"doc\">"
                         "<main><h1>" +
                             name.toUtf8() +
                             "</h1><p class=\"note\" id=\"note\"><span>mmmm iiii</span></p>"
                             "</main></div></body></html>");
    m_blog.setPage(u"/b/clash.ttf"_s, fontFile("LiberationSerif-Regular.ttf"), "font/ttf");
    // The blog's note takes its fallback rgb(0, 0, 200) only while --tone is unregistered in its
    // part; its fixed header and 40px top margin test position and canvas.
    m_blog.setPage(u"/b/post.html"_s,
                   "<!DOCTYPE html><html><head><link rel=stylesheet href=\"" +
                       m_manual.url(u"/a/banner.css"_s).toUtf8() +
                       "\"><style>@font-face { font-family: \"Clash\"; src: url(\"clash.ttf\"); }\n"
                       ".note { color: var(--tone, rgb(0, 0, 200)); font-family: \"Clash\"; font-size: 20px }\n"
                       "body { background: rgb(20, 20, 20); margin: 40px 0 0 }\n"
                       "header { position: fixed; top: 0; left: 0; right: 0; height: 30px }</style></head>"
                       "<body><header>Blog</header><p class=\"note\" id=\"note\"><span>mmmm iiii</span></p>"
                       "<p class=\"banner\" id=\"banner\">banner</p></body></html>");
}

QStringList PageStylesTest::addresses() const
{
    return {m_manual.url(u"/a/one.html"_s), m_blog.url(u"/b/post.html"_s), m_manual.url(u"/a/two.html"_s),
            m_manual.url(u"/a/three.html"_s)};
}

QString PageStylesTest::evaluateWhenShown(ChromiumView& view, const QString& expression)
{
    // QTRY macros return from the enclosing function on failure, which a QString function cannot;
    // in void lambdas a failure is recorded and only the lambda returns, so the evaluation below
    // still runs.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(view.readyState(), int(LoadingView::Complete), loadTimeout); }();
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(view.evaluate(u"document.fonts.status"_s).toString(), u"loaded"_s, loadTimeout);
    }();
    return view.evaluate(expression).toString();
}

// Here root is the whole document and canvas the body's background, so the looks are those of the
// page seen alone.
QStringList PageStylesTest::looksOfPages()
{
    QStringList looked;
    ChromiumView view(m_browser);
    for (const QString& address : addresses()) {
        view.navigate(address);
        looked.append(evaluateWhenShown(
            view, u"(() => { const root = document.documentElement; const canvas = () => getComputedStyle("
                  "document.body).backgroundColor; return %1; })()"_s.arg(looks)));
    }
    return looked;
}

// Here each .quiltpage-part is a root and canvas reads its quiltpage-html element's background;
// results are joined with newlines and split again, one entry a part.
QStringList PageStylesTest::looksOfParts(const QString& file)
{
    ChromiumView view(m_browser);
    view.navigate(QUrl::fromLocalFile(file).toString());
    return evaluateWhenShown(view, u"[...document.querySelectorAll('.quiltpage-part')].map(root => { const canvas = "
                                   "() => getComputedStyle(root.querySelector('quiltpage-html')).backgroundColor; "
                                   "return %1; }).join('\\n')"_s.arg(looks))
        .split(u'\n');
}

void PageStylesTest::eachPartLooksAsItsPage()
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"styled.html"_s);
    for (const QString& address : addresses())
        arguments.sources.append({JoinCommand::Source::Address, address});
    arguments.pageStyles = true;
    // printed is shown as the failure message when the join does not succeed.
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    QVERIFY2(status == JoinCommand::Success, qPrintable(printed));

    // The manual's theme class (set by script), its rem, its imported sheet and its font; the blog's
    // own font of the same name, its fixed header at the top of its page, its canvas.
    const QStringList pages = looksOfPages();
    // Page 0: red from --tone's initial value, the dark background from the script's class, 16px
    // from the rem, the imported 3px border and 86px of Mono text; the blog differs in each, with
    // 89px of Serif text.
    QCOMPARE(pages.at(0), u"rgb(200, 0, 0) | rgb(10, 20, 30) | 16px | 3px | 86 | no header | rgb(250, 240, 230)"_s);
    QCOMPARE(pages.at(1), u"rgb(0, 0, 200) | rgba(0, 0, 0, 0) | 20px | 0px | 89 | fixed 0 | rgb(20, 20, 20)"_s);
    // All four parts, in order, must match their pages.
    QCOMPARE(looksOfParts(arguments.output), pages);

    // The manual's sheets stand once for its three pages; another site's sheet came along.
    const QString joined = QString::fromUtf8(readFile(arguments.output));
    // The imported sheet's colour and the theme rule each appear once, though three parts use
    // them.
    QCOMPARE(joined.count(u"rgb(1, 2, 3)"_s), 1);
    QCOMPARE(joined.count(u"rgb(10, 20, 30)"_s), 1);
    QVERIFY(joined.contains(u".banner { color: rgb(0, 0, 200)"_s));
    // The fonts are in the file, as the pages received them.
    QCOMPARE(joined.count(u"data:font/ttf;base64,"_s), 2);
}

void PageStylesTest::theMainContentKeepsTheLookOfItsAncestors()
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"main.html"_s);
    arguments.sources = {{JoinCommand::Source::Address, m_manual.url(u"/a/one.html"_s)}};
    arguments.pageStyles = true;
    // mainOnly keeps only the main content; the h1's green comes from .doc h1, a rule on an
    // ancestor outside main, so the div.doc around main must be kept as well.
    arguments.mainOnly = true;
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));
    ChromiumView view(m_browser);
    view.navigate(QUrl::fromLocalFile(arguments.output).toString());
    QCOMPARE(evaluateWhenShown(view, u"getComputedStyle(document.querySelector('h1')).color"_s), u"rgb(0, 120, 0)"_s);
    QCOMPARE(view.evaluate(u"document.querySelector('quiltpage-body').innerHTML.startsWith("
                           "'<div class=\"doc\"><main><h1>')"_s)
                 .toBool(),
             true);
}

void PageStylesTest::aSelfContainedFileFetchesNothing()
{
    JoinCommand::Arguments arguments;
    arguments.output = m_folder.filePath(u"kept.html"_s);
    for (const QString& address : addresses())
        arguments.sources.append({JoinCommand::Source::Address, address});
    arguments.pageStyles = true;
    arguments.selfContained = true;
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));
    // Request counts are taken after the join; opening the joined file must not add to them.
    const qsizetype manualRequests = m_manual.requestedPaths().size();
    const qsizetype blogRequests = m_blog.requestedPaths().size();
    const QStringList parts = looksOfParts(arguments.output);
    QCOMPARE(parts.size(), 4);
    // Part 0's canvas colour shows the manual's body background still applies from the embedded
    // sheet.
    QVERIFY2(parts.at(0).endsWith(u"rgb(250, 240, 230)"_s), qPrintable(parts.at(0)));
    QCOMPARE(m_manual.requestedPaths().size(), manualRequests);
    QCOMPARE(m_blog.requestedPaths().size(), blogRequests);
    // The sheet's picture is in the file.
    QVERIFY(QString::fromUtf8(readFile(arguments.output)).contains(u"url(\"data:image/gif;base64,"_s));
}

QTEST_GUILESS_MAIN(PageStylesTest)
#include "tst_pagestyles.moc"
