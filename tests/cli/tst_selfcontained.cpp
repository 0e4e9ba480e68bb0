/*
 * Checks that a self-contained join turns every picture its pages show into data inside the saved
 * file, so the pictures still show once the server is gone. png and page build the served bytes.
 * The single test serves three pages that reach pictures in different ways: srcset,
 * picture/source, repeated images, a missing and an oversized picture, CSS backgrounds, SVG
 * images, image inputs, video posters and a page icon. It runs the join in process, checks the
 * printed notices and how often the server was asked for each picture, then drops the server and
 * opens the saved file in a ChromiumView that shares the join's browser.
 */
#include "cli/joininprocess.h"
#include "support/files.h"
#include "support/testhttpserver.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Encodes an RGB32 image as PNG. A flat fill compresses to very little, while noisy pixels drawn
// from the global random generator resist compression: at 64x64 that is 16384 bytes of random
// colour, which is how one picture gets past the limit set below.
QByteArray png(QSize size, bool noisy = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (noisy) {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps a body fragment in a minimal HTML document with a fixed title.
QByteArray page(const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><title>pictures</title></head><body>" + body + "</body></html>";
}

} // namespace

// quiltpage-join --self-contained through the real browser, against pages served on 127.0.0.1.
class SelfContainedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsThePicturesWithoutTheirSite();
};

// Each picture path in the list below first gets an 8x8 PNG; the later setPage calls give big,
// wide and large their own sizes.
void SelfContainedTest::showsThePicturesWithoutTheirSite()
{
    auto server = std::make_unique<TestHttpServer>();
    const QStringList pictures = {u"/p/small.png"_s,  u"/p/big.png"_s,        u"/p/wide.png"_s,   u"/p/narrow.png"_s,
                                  u"/p/twice.png"_s,  u"/p/background.png"_s, u"/p/in-svg.png"_s, u"/p/button.png"_s,
                                  u"/p/poster.png"_s, u"/p/large.png"_s,       u"/p/logo.png"_s};
    for (const QString& picture : pictures)
        server->setPage(picture, png(QSize(8, 8)), "image/png");
    // Sizes that tell the chosen sources apart, and a picture over the limit set below.
    server->setPage(u"/p/big.png"_s, png(QSize(16, 16)), "image/png");
    // The 12-pixel width tells wide.png apart from the 8-pixel narrow.png, so the viewer can show
    // which source the picture element chose.
    server->setPage(u"/p/wide.png"_s, png(QSize(12, 12)), "image/png");
    // The only noisy picture; the flat 8x8 ones stay far below the limit.
    server->setPage(u"/p/large.png"_s, png(QSize(64, 64), true), "image/png");
    // The SVG is expected to come back inlined as data:image/svg+xml rather than PNG.
    server->setPage(u"/p/drawing.svg"_s,
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
                    "height=\"10\" fill=\"red\"/></svg>",
                    "image/svg+xml");
    // #chosen must resolve to the 1x candidate (8 px) and #art to the matching source (12 px).
    // twice.png appears twice here, and also as a plain link that must keep its address.
    // missing.png is never served.
    server->setPage(u"/one.html"_s,
                    page("<img id=\"chosen\" srcset=\"p/small.png 1x, p/big.png 2x\" src=\"p/big.png\">"
                         "<picture><source srcset=\"p/wide.png\" media=\"(min-width: 800px)\">"
                         "<img id=\"art\" src=\"p/narrow.png\"></picture>"
                         "<img class=\"twice\" src=\"p/twice.png\"><img class=\"twice\" src=\"p/twice.png\">"
                         "<img id=\"broken\" src=\"p/missing.png\"><img id=\"large\" src=\"p/large.png\">"
                         "<a href=\"p/twice.png\">a link stays a link</a>"));
    // References to pictures outside img: a CSS background, an SVG image element, an image input
    // and a video poster, plus one more use of twice.png.
    server->setPage(u"/two.html"_s,
                    page("<div id=\"styled\" style=\"width: 8px; height: 8px; background: url(p/background.png)\">"
                         "</div><svg width=\"8\" height=\"8\"><image href=\"p/in-svg.png\" width=\"8\" height=\"8\"/>"
                         "</svg><img id=\"drawing\" src=\"p/drawing.svg\"><input type=\"image\" src=\"p/button.png\">"
                         "<video poster=\"p/poster.png\" width=\"8\" height=\"8\"></video>"
                         "<img class=\"twice\" src=\"p/twice.png\">"));

    // A logo that the page names as its icon too: the first time it loads, the page's resources do
    // not list it.
    server->setPage(u"/three.html"_s,
                    "<!DOCTYPE html><html><head><title>logo</title><link rel=\"icon\" href=\"p/logo.png\"></head><body>"
                    "<img class=\"logo\" src=\"p/logo.png\"><p>text</p><img class=\"logo\" src=\"p/logo.png\">"
                    "</body></html>");

    // The saved file lives in a temporary folder that is removed when the test ends.
    QTemporaryDir folder;
    JoinCommand::Arguments arguments;
    arguments.output = folder.filePath(u"kept.html"_s);
    arguments.sources = {{JoinCommand::Source::Address, server->url(u"/one.html"_s)},
                         {JoinCommand::Source::Address, server->url(u"/two.html"_s)},
                         {JoinCommand::Source::Address, server->url(u"/three.html"_s)}};
    arguments.selfContained = true;
    // The limit that large.png passes and that the flat pictures stay under.
    arguments.pictureLimit = 2000;
    // Shared, so the viewer below opens the saved file in the same browser that did the join.
    const auto browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
    const auto [status, printed, listed] = joinInProcess(arguments, browser);

    // A broken picture and one over the limit keep their addresses, each said once; neither fails.
    QCOMPARE(status, int(JoinCommand::Success));
    // The notice names the picture's full address, including the server's port.
    QVERIFY2(printed.contains(u"the picture %1 stays an address: the page could not show it"_s.arg(
                 server->url(u"/p/missing.png"_s))),
             qPrintable(printed));
    // The same wording with the size reason, for the noisy picture.
    QVERIFY2(
        printed.contains(u"the picture %1 stays an address: it is larger than"_s.arg(server->url(u"/p/large.png"_s))),
        qPrintable(printed));
    // Exactly two notices: one each for missing.png and large.png, although twice.png and logo.png
    // are referred to more than once.
    QCOMPARE(printed.count(u"stays an address"_s), 2);
    // Each picture was downloaded by the pages that show it, once each: reading it took no second
    // download (the picture used three times stands on both pages, the logo is the page's icon too).
    for (const QString& picture : pictures)
        QVERIFY2(server->requestCount(picture) <= (picture == u"/p/twice.png"_s || picture == u"/p/logo.png"_s ? 2 : 1),
                 qPrintable(picture));

    // With its site gone, the saved file shows every picture that the pages showed.
    const QString kept = QString::fromUtf8(readFile(arguments.output));
    // The saved text is read before the server goes, so every check after this can only pass on
    // data the file carries itself.
    server.reset();
    // Picture-choice markup is gone: each img keeps only the source that was chosen.
    QVERIFY(!kept.contains(u"srcset"_s));
    QVERIFY(!kept.contains(u"<source"_s));
    // The plain link to twice.png still points at the server; only pictures are inlined.
    QVERIFY(kept.contains(u"<a href=\"http://127.0.0.1:"_s));
    ChromiumView viewer(browser);
    viewer.navigate(QUrl::fromLocalFile(arguments.output).toString());
    // Waits up to 60 seconds for the local file to finish loading.
    QTRY_COMPARE_WITH_TIMEOUT(viewer.readyState(), int(LoadingView::Complete), 60000);
    // Maps each match, in document order, to whether its naturalWidth is above 0, joined by
    // commas; ".twice" matching three images gives "true,true,true".
    const auto shown = [&viewer](const QString& selector) {
        return viewer
            .evaluate(u"[...document.querySelectorAll('%1')].map(i => i.naturalWidth > 0).join()"_s.arg(selector))
            .toString();
    };
    QCOMPARE(shown(u"#chosen, #art, #drawing"_s), u"true,true,true"_s);
    QCOMPARE(shown(u".twice"_s), u"true,true,true"_s);
    QCOMPARE(shown(u".logo"_s), u"true,true"_s);
    // Both kept their server addresses, which no longer answer, so neither loads.
    QCOMPARE(shown(u"#broken, #large"_s), u"false,false"_s);
    // The chosen sources: the 1x candidate, and the <source> whose media matched.
    QCOMPARE(viewer.evaluate(u"document.querySelector('#chosen').naturalWidth"_s).toInt(), 8);
    // 12 is wide.png, the source whose min-width media matched, rather than the fallback
    // narrow.png.
    QCOMPARE(viewer.evaluate(u"document.querySelector('#art').naturalWidth"_s).toInt(), 12);
    for (const QString& inlined : {u"url(data:image/png;base64,"_s, u"<image href=\"data:image/png;base64,"_s,
                                   u"<input type=\"image\" src=\"data:image/png;base64,"_s,
                                   u"poster=\"data:image/png;base64,"_s, u"src=\"data:image/svg+xml;base64,"_s})
        QVERIFY2(kept.contains(inlined), qPrintable(inlined));
    // The background is checked on the computed style, since it is set inline in a style attribute
    // rather than on an element's src.
    QCOMPARE(viewer
                 .evaluate(
                     u"getComputedStyle(document.querySelector('#styled')).backgroundImage.startsWith('url(\"data:')"_s)
                 .toBool(),
             true);
}

QTEST_GUILESS_MAIN(SelfContainedTest)
#include "tst_selfcontained.moc"
