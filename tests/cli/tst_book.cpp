#include "cli/joininprocess.h"
#include "support/files.h"
#include "support/testhttpserver.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

} // namespace

// A book from a contents page: each page's main content only.
class BookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void takesOnlyTheMainContent_data();
    void takesOnlyTheMainContent();

private:
    TestHttpServer m_server;
    std::unique_ptr<ChromiumBrowser> m_browser;
    QTemporaryDir m_folder;
};

void BookTest::initTestCase()
{
    ChromiumBrowser::Options options;
    options.loopbackOnly = true;
    m_browser = std::make_unique<ChromiumBrowser>(options);
}

void BookTest::takesOnlyTheMainContent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("taken");
    const QByteArray around = "<header>header</header><nav>menu</nav>";
    QTest::addRow("the main element")
        << QByteArray(around + "<main class=\"m\"><p><a href=\"a.html\">a</a></p></main><footer>f</footer>")
        << QByteArray("<main class=\"m\"><p><a href=\"{d}a.html\">a</a></p></main>");
    QTest::addRow("an element whose role is main")
        << QByteArray(around + "<div role=\"main\" style=\"background: url(b.png)\"><p>text</p></div>")
        << QByteArray("<div role=\"main\" style=\"background: url({d}b.png)\"><p>text</p></div>");
    QTest::addRow("a hidden main does not count: the one article")
        << QByteArray(around + "<main hidden>old</main><article><h1>Post</h1></article>")
        << QByteArray("<article><h1>Post</h1></article>");
    QTest::addRow("two articles and no main: the whole body")
        << QByteArray("<article>one</article><article>two</article>")
        << QByteArray("<article>one</article><article>two</article>");
}

void BookTest::takesOnlyTheMainContent()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, taken);
    const QString path = u"/main/%1.html"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    m_server.setPage(path, page("main", body));
    JoinCommand::Arguments joined;
    joined.output = m_folder.filePath(u"main.html"_s);
    joined.sources = {{JoinCommand::Source::Address, m_server.url(path)}};
    joined.mainOnly = true;
    QCOMPARE(joinInProcess(joined, *m_browser).status, int(JoinCommand::Success));
    const QByteArray saved = readFile(joined.output);
    const QByteArray expected = taken.replace("{d}", m_server.url(u"/main/"_s).toUtf8());
    QVERIFY2(saved.contains(QByteArray("<body>" + expected + "</body>")), saved.constData());
}

QTEST_GUILESS_MAIN(BookTest)
#include "tst_book.moc"
