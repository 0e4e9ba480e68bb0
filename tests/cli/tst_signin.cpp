/*
 * Tests joins of pages behind a sign-in, on a local site whose pages need two cookies, one of them
 * HttpOnly. serveSite builds that site and joinOf makes the arguments for its two protected pages.
 * The tests cover several cases: a join without cookies and then one with a hand-written Netscape
 * cookie file; an unreadable cookie file, refused before any request; a redirect to another host's
 * sign-in, which is reported; a real SignInWindow, driven over DevTools by signInThrough, whose
 * cookies a KeptSignIn holds until sign-out; and a window whose browser processes are frozen,
 * which must still close. leftInTemporaryFolder then shows that the session value was written
 * nowhere outside the test's folder.
 */
#include "cli/joininprocess.h"
#include "platform/chromium/signinwindow.h"
#include "platform/failure.h"
#include "platform/qt/qteventqueue.h"
#include "signin/cookiefile.h"
#include "signin/keptsignin.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/testhttpserver.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// New for each run: only a file this run wrote can hold it (the search for leftovers reads the
// whole temporary folder, which may hold this very source).
const QByteArray sessionValue = "S3ssion" + QUuid::createUuid().toByteArray(QUuid::Id128);
// Fixed, unlike sessionValue; only the session value is searched for among leftover files.
const QByteArray hiddenValue = "H1ddenValue42";

// A 302 to location, with one Set-Cookie header appended per cookie, in the given order.
TestHttpServer::Response redirect(const QByteArray& location, const QList<QByteArray>& setCookies = {})
{
    TestHttpServer::Response response;
    response.status = 302;
    response.headers.append({"Location", location});
    for (const QByteArray& cookie : setCookies)
        response.headers.append({"Set-Cookie", cookie});
    return response;
}

// Only the body is set; status and headers keep the Response defaults.
TestHttpServer::Response page(const QByteArray& body)
{
    TestHttpServer::Response response;
    response.body = "<!DOCTYPE html><html><head><title>site</title></head><body>" + body + "</body></html>";
    return response;
}

// A site whose pages need its two cookies (one hidden from scripts): without them they lead to the
// sign-in form, which sets them.
void serveSite(TestHttpServer& server)
{
    // Only a POST whose body contains password=right gets both cookies and a redirect to /welcome.
    // A GET, or a POST with any other password, gets the form again.
    server.setHandler(u"/login"_s, [](const TestHttpServer::Request& request) {
        if (request.method == "POST" && request.body.contains("password=right"))
            return redirect("/welcome",
                            {"session=" + sessionValue + "; Path=/", "hidden=" + hiddenValue + "; Path=/; HttpOnly"});
        return page("<form method=post action=/login><p>Please sign in</p><input name=user>"
                    "<input type=password name=password><button>Sign in</button></form>");
    });
    // The three protected paths share one rule; /welcome is where a successful sign-in lands.
    for (const QString& path : {u"/welcome"_s, u"/one"_s, u"/two"_s}) {
        // path is captured by value because the handler is called after this loop has ended.
        server.setHandler(path, [path](const TestHttpServer::Request& request) {
            // Substring checks on the raw Cookie header: a header such as "session=<value>;
            // hidden=H1ddenValue42" passes, but either cookie alone leads back to /login.
            const bool signedIn = request.cookie.contains(QByteArray("session=" + sessionValue)) &&
                                  request.cookie.contains(QByteArray("hidden=" + hiddenValue));
            // The protected text names its path, so a join can be checked for /one and /two
            // separately.
            return signedIn ? page("<p>Protected content of " + path.toLatin1() + "</p>") : redirect("/login");
        });
    }
}

// Two address sources, /one then /two, written to output. The other fields keep their defaults
// except settle, which is zero.
JoinCommand::Arguments joinOf(const TestHttpServer& server, const QString& output)
{
    JoinCommand::Arguments arguments;
    arguments.output = output;
    arguments.settle = std::chrono::milliseconds(0);
    arguments.sources = {{JoinCommand::Source::Address, server.url(u"/one"_s)},
                         {JoinCommand::Source::Address, server.url(u"/two"_s)}};
    return arguments;
}

// Whether a value is in any file of the temporary folder but the test's own.
QString leftInTemporaryFolder(const QByteArray& value, const QTemporaryDir& testsOwn)
{
    // Walks the system temporary folder recursively, hidden files included, and reads each file
    // whole; the first file that holds value is returned.
    for (QDirIterator files(QDir::tempPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();) {
        const QString file = files.next();
        // The trailing slash keeps a sibling folder whose name merely starts with the test
        // folder's path, such as /tmp/abc2 beside /tmp/abc, inside the search.
        if (!file.startsWith(testsOwn.path() + u'/') && readFile(file).contains(value))
            return file;
    }
    // An empty path means nothing was found; callers check isEmpty.
    return {};
}

// Signs in as a person would, through the window's own connection: fills the form of the window's
// tab and sends it, waits for the page it leads to, and closes the tab.
void signInThrough(DevToolsConnection& connection)
{
    // Asks the browser for its targets and returns the id of the first one whose URL ends in
    // /login, or an empty string if none does yet.
    const auto loginTab = [&] {
        const QJsonArray targets = connection.call(u"Target.getTargets"_s)[u"targetInfos"_s].toArray();
        for (const QJsonValue& target : targets) {
            if (target[u"url"_s].toString().endsWith(u"/login"_s))
                return target[u"targetId"_s].toString();
        }
        return QString();
    };
    // The window may still be loading, so the lookup is polled for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!loginTab().isEmpty(), 20000);
    const QString tab = loginTab();
    // Attaching in flat mode yields a session id that routes later calls to this tab over the same
    // connection.
    const QString session =
        connection.call(u"Target.attachToTarget"_s, {{u"targetId"_s, tab}, {u"flatten"_s, true}})[u"sessionId"_s]
            .toString();
    // Asked while the form's answer loads, the tab may say it navigated: asked again.
    const auto evaluate = [&](const QString& expression) {
        // A Failure thrown by the call becomes a null value, which reads as false or empty, so the
        // polling loops below retry instead of ending the test.
        try {
            return connection.call(u"Runtime.evaluate"_s, {{u"expression"_s, expression}},
                                   session)[u"result"_s][u"value"_s];
        } catch (const Failure&) {
            return QJsonValue();
        }
    };
    // Waits until the redirect to /login has produced the form before filling it in.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(u"!!document.querySelector('form')"_s).toBool(), 20000);
    // Fills the two named fields and submits. The trailing true gives the evaluation a plain
    // result before the page unloads.
    evaluate(u"document.querySelector('[name=user]').value = 'someone';"
             "document.querySelector('[name=password]').value = 'right';"
             "document.querySelector('form').submit(); true"_s);
    // The welcome text only appears once the login handler has set both cookies and the redirect
    // has been followed.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(u"document.body ? document.body.innerText : ''"_s)
                                 .toString()
                                 .contains(u"Protected content of /welcome"_s),
                             20000);
    // The tab is closed here; the caller then waits for the window to close and return its
    // cookies.
    connection.call(u"Target.closeTarget"_s, {{u"targetId"_s, tab}});
}

} // namespace

// Pages behind a sign-in through the real browser, against a site served on 127.0.0.1: with a
// cookie file, and with the sign-in window (on the test's display).
class SignInTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before every test function, so each test starts with a fresh
    // ChromiumBrowser and no cookies from an earlier one.
    void init();
    void joinsTheFormWithoutCookiesAndThePagesWithACookieFile();
    void aCookieFileThatCannotBeReadIsRefusedBeforeAnyPageLoads();
    void aPageThatLedToAnotherSitesSignInIsReported();
    void keepsTheCookiesOfTheSignInWindowUntilSignedOut();
    void closesAWindowWhoseBrowserNoLongerAnswers();

private:
    // Replaced in some tests, and reset before the leftover scans.
    std::shared_ptr<ChromiumBrowser> m_browser;
};

void SignInTest::init()
{
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
}

// The join without cookies goes first: both pages redirect to /login, so the form is joined twice
// and no protected text appears.
void SignInTest::joinsTheFormWithoutCookiesAndThePagesWithACookieFile()
{
    TestHttpServer server;
    serveSite(server);
    QTemporaryDir folder;
    JoinCommand::Arguments arguments = joinOf(server, folder.filePath(u"joined.html"_s));

    const auto [statusWithout, printedWithout, listedWithout] = joinInProcess(arguments, m_browser);
    QCOMPARE(statusWithout, int(JoinCommand::Success));
    QByteArray joined = readFile(arguments.output);
    QCOMPARE(joined.count("Please sign in"), 2);
    QVERIFY(!joined.contains("Protected"));

    arguments.cookieFile = folder.filePath(u"cookies.txt"_s);
    writeFile(arguments.cookieFile, "# Netscape HTTP Cookie File\n"
                                    "# written by hand\n"
                                    "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t" +
                                        sessionValue +
                                        "\n"
                                        "127.0.0.1 FALSE / FALSE 0 broken " +
                                        sessionValue +
                                        "\n"
                                        "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\thidden\t" +
                                        hiddenValue +
                                        "\n"
                                        // Another site's cookie goes to that site alone.
                                        "localhost\tFALSE\t/\tFALSE\t0\telsewhere\tOtherValue42\n");
    // A fresh browser, so the cookie file is the only source of cookies for this run.
    m_browser = std::make_shared<ChromiumBrowser>(loopbackOptions());
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    QCOMPARE(status, int(JoinCommand::Success));
    // The refused line is reported with the file's path and number, and the join still succeeds.
    QVERIFY2(printed.contains(arguments.cookieFile + u": line 4: not a cookie"_s), qPrintable(printed));
    joined = readFile(arguments.output);
    QVERIFY2(joined.contains("Protected content of /one") && joined.contains("Protected content of /two"),
             joined.constData());
    // No cookie value, including the other host's, may leak into the output or the printed text.
    for (const QByteArray& value : {sessionValue, hiddenValue, QByteArray("OtherValue42")}) {
        QVERIFY(!joined.contains(value));
        QVERIFY(!printed.contains(QString::fromLatin1(value)));
    }
    // The browser is released first, so the scan covers what is left once it is gone.
    m_browser.reset();
    const QString left = leftInTemporaryFolder(sessionValue, folder);
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

// none.txt is never created, so reading it fails.
void SignInTest::aCookieFileThatCannotBeReadIsRefusedBeforeAnyPageLoads()
{
    TestHttpServer server;
    serveSite(server);
    QTemporaryDir folder;
    JoinCommand::Arguments arguments = joinOf(server, folder.filePath(u"joined.html"_s));
    arguments.cookieFile = folder.filePath(u"none.txt"_s);
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    QCOMPARE(status, int(JoinCommand::BadUsage));
    QVERIFY2(printed.contains(u"cannot be read"_s), qPrintable(printed));
    // The server saw no request at all, and no output file was written.
    QCOMPARE(server.requestedPaths(), QStringList());
    QVERIFY(!QFileInfo::exists(arguments.output));
}

void SignInTest::aPageThatLedToAnotherSitesSignInIsReported()
{
    TestHttpServer server;
    serveSite(server);
    const QString signInElsewhere = u"http://localhost:%1/login"_s.arg(server.port());
    server.setResponse(u"/wiki"_s, redirect(signInElsewhere.toLatin1()));
    QTemporaryDir folder;
    JoinCommand::Arguments arguments = joinOf(server, folder.filePath(u"joined.html"_s));
    arguments.sources.append({JoinCommand::Source::Address, server.url(u"/wiki"_s)});
    const auto [status, printed, listed] = joinInProcess(arguments, m_browser);
    // The other pages still join, but the run ends with StepFailed because of /wiki.
    QCOMPARE(status, int(JoinCommand::StepFailed));
    // The site's own sign-in form is joined as it stands.
    QCOMPARE(readFile(arguments.output).count("Please sign in"), 2);
    QVERIFY2(printed.contains(
                 u"quiltpage-join: %1 led to a sign-in page at %2\n"_s.arg(server.url(u"/wiki"_s), signInElsewhere)),
             qPrintable(printed));
}

// signInByHand opens a window on the profile KeptSignIn chooses and signs in through it. A failed
// QTRY inside signInThrough only returns from that function, so currentTestFailed is checked
// before waiting on the window; on failure it returns no cookies.
void SignInTest::keepsTheCookiesOfTheSignInWindowUntilSignedOut()
{
    TestHttpServer server;
    serveSite(server);
    QTemporaryDir folder;
    KeptSignIn kept(folder.filePath(u"data"_s));
    QtEventQueue events;
    const KeptSignIn::Window signInByHand = [&](const QString& address, const QString& profile) {
        SignInWindow::Options options;
        options.profile = profile;
        SignInWindow window(options);
        window.open(address);
        signInThrough(window.connection());
        return QTest::currentTestFailed() ? Cookies() : window.waitUntilClosed(events);
    };
    const Cookies cookies = kept.signIn(server.url(u"/welcome"_s), signInByHand);
    // The two cookies are session and hidden.
    QCOMPARE(cookies.size(), size_t(2));
    QVERIFY(kept.isSignedIn());
    // The mask 0077 keeps only QFile's group and other permission flags, so an empty result means
    // only the owner can read, write or run the file.
    QCOMPARE(QFileInfo(kept.cookieFilePath()).permissions() & 0077, QFile::Permissions());
    QCOMPARE(QFileInfo(kept.profileFolder()).permissions() & 0077, QFile::Permissions());
    // Reading the kept file back gives the same cookies, with the HttpOnly one still marked.
    const Cookies read = CookieFile::read(kept.cookieFilePath()).cookies;
    QCOMPARE(read, cookies);
    QVERIFY(std::any_of(read.cbegin(), read.cend(), [](const Cookie& cookie) { return cookie.httpOnly; }));

    // Cookies from the window reach the join only through the browser's setCookies.
    m_browser->setCookies(kept.cookies());
    JoinCommand::Arguments arguments = joinOf(server, folder.filePath(u"joined.html"_s));
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));
    QVERIFY(readFile(arguments.output).contains("Protected content of /two"));
    QVERIFY(!readFile(arguments.output).contains(sessionValue));

    // Signing out clears the state and removes the profile folder.
    kept.signOut();
    QVERIFY(!kept.isSignedIn());
    QVERIFY(!QFileInfo::exists(kept.profileFolder()));
    // With no kept cookies, the same join lands on the form again.
    m_browser->setCookies(kept.cookies());
    QCOMPARE(joinInProcess(arguments, m_browser).status, int(JoinCommand::Success));
    QVERIFY(readFile(arguments.output).contains("Please sign in"));
    m_browser.reset();
    const QString left = leftInTemporaryFolder(sessionValue, folder);
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

// Calls to the window's browser give up after 2 seconds rather than waiting forever.
void SignInTest::closesAWindowWhoseBrowserNoLongerAnswers()
{
    TestHttpServer server;
    serveSite(server);
    QTemporaryDir folder;
    SignInWindow::Options options;
    options.profile = folder.filePath(u"profile"_s);
    options.callTimeout = std::chrono::seconds(2);
    // The live processes of the window's browser: those whose command line names its profile.
    const auto browserProcesses = [&] {
        QStringList found;
        for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QList<QByteArray> fields = Processes::statFields(pid);
            if (!fields.isEmpty() && fields.at(0) != "Z" &&
                Processes::commandLine(pid).contains(QFile::encodeName(options.profile)))
                found.append(pid);
        }
        return found;
    };
    {
        SignInWindow window(options);
        window.open(server.url(u"/welcome"_s));
        // SIGSTOP freezes every such process, so the window's DevTools calls get no answer when it
        // closes at the end of this block.
        for (const QString& pid : browserProcesses())
            kill(pid.toInt(), SIGSTOP);
        // Closed here, by a browser that answers nothing.
    }
    // Destroying the window must still end all of its browser's processes.
    QVERIFY(browserProcesses().isEmpty());
}

QTEST_GUILESS_MAIN(SignInTest)
#include "tst_signin.moc"
