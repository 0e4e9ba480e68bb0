#include "join/sitebars.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A page of three blocks: a bar, the page's own text, and another bar; each a name and a
// reference to it, so that where they stand after a cut can be checked.
PageRead threeBlocks(const QString& address, const QString& own, const QString& footer)
{
    PageRead page;
    page.addresses = {address};
    const QString header = u"<div id=\"h\">Menu</div>"_s;
    const QString text = u"<p id=\"own\">%1</p>"_s.arg(own);
    const QString end = u"<div id=\"f\"><a href=\"#own\">%1</a></div>"_s.arg(footer);
    page.markup = header + text + end;
    const auto block = [&](const QString& markup, int index, const QString& textHash, const QStringList& labels) {
        return PageBlock{.at = page.markup.indexOf(markup),
                         .length = markup.size(),
                         .place = u"div"_s,
                         .fromStart = index,
                         .fromEnd = 2 - index,
                         .markupHash = u"m-"_s + markup,
                         .textHash = textHash,
                         .textLength = 10,
                         .linkTexts = labels,
                         .words = 2};
    };
    page.blocks = {block(header, 0, u"menu"_s, {}), block(text, 1, u"t-"_s + own, {}),
                   block(end, 2, u"t-"_s + footer, {u"Up"_s, footer})};
    for (const QString& name : {u"h"_s, u"own"_s, u"f"_s}) {
        const QString written = u"id=\"%1\""_s.arg(name);
        page.references.append({Reference::Name, page.markup.indexOf(written) + 4, name.size(), name});
    }
    page.references.append({Reference::Fragment, page.markup.indexOf(u"#own"_s), 4, u"own"_s});
    page.names = {u"h"_s, u"own"_s, u"f"_s};
    page.textLength = 30;
    return page;
}

} // namespace

// Which blocks of pages of one site are left out as its bars, and what follows them.
class SiteBarsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leavesOutWhatOtherPagesOfTheSiteHave();
    void keepsPagesWithoutOthersToCompareWith();
};

void SiteBarsTest::leavesOutWhatOtherPagesOfTheSiteHave()
{
    // The same menu; footers whose texts differ but whose links say much the same.
    QList<PageRead> pages{threeBlocks(u"http://site.test/a.html"_s, u"First"_s, u"Next A"_s),
                          threeBlocks(u"http://site.test/b.html"_s, u"Second"_s, u"Next B"_s)};
    const SiteBarsLeftOut leftOut = leaveOutSiteBars(pages);
    QCOMPARE(leftOut.keptWhole, QList<qsizetype>());
    // Each lost two blocks of two words, two thirds of its text.
    QCOMPARE(leftOut.pages.size(), 2);
    for (const SiteBarsLeftOut::Page& page : leftOut.pages) {
        QCOMPARE(page.words, 4);
        QVERIFY(page.mostOfIt);
    }
    for (const PageRead& page : std::as_const(pages)) {
        QVERIFY(page.blocks.isEmpty());
        QVERIFY2(page.markup.startsWith(u"<p id=\"own\">"_s) && page.markup.endsWith(u"</p>"_s),
                 qPrintable(page.markup));
        // The name of the page's own text stands where it says; those of the bars are gone with them.
        QCOMPARE(page.names, QStringList{u"own"_s});
        QCOMPARE(page.references.size(), 1);
        const Reference& name = page.references.first();
        QCOMPARE(page.markup.mid(name.at, name.length), u"own"_s);
    }
}

void SiteBarsTest::keepsPagesWithoutOthersToCompareWith()
{
    // Another site's page, one joined twice, and a page like another in all but its address.
    QList<PageRead> pages{threeBlocks(u"http://site.test/a.html"_s, u"First"_s, u"Next"_s),
                          threeBlocks(u"http://other.test/a.html"_s, u"First"_s, u"Next"_s),
                          threeBlocks(u"http://site.test/a.html"_s, u"First"_s, u"Next"_s),
                          threeBlocks(u"http://third.test/a.html"_s, u"Same"_s, u"Next"_s),
                          threeBlocks(u"http://third.test/copy.html"_s, u"Same"_s, u"Next"_s)};
    const QList<PageRead> before = pages;
    const SiteBarsLeftOut leftOut = leaveOutSiteBars(pages);
    QCOMPARE(leftOut.keptWhole, (QList<qsizetype>{0, 1, 2}));
    QVERIFY(leftOut.pages.isEmpty());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QCOMPARE(pages.at(i).markup, before.at(i).markup);
        QCOMPARE(pages.at(i).references.size(), before.at(i).references.size());
    }
}

QTEST_GUILESS_MAIN(SiteBarsTest)
#include "tst_sitebars.moc"
