/*
 * Turns the command-line arguments into an Arguments value and runs a join from it. parse reads
 * the options in order and keeps only the first error it meets. addresses expands the sources into
 * one ordered list of pages, and a listed page that was already taken is dropped. run handles
 * sign-in, sign-out and cache clearing on their own; otherwise it tries the output and the
 * cookies, lists the pages and applies --range. It then either prints the pages (--dry-run) or
 * hands them to a JoinRun with a writer chosen by the output's name. The exit status comes from a
 * StepGuard's failure count, the report's summary and the contents pages that failed.
 */
#include "cli/joincommand.h"

#include "cli/consoleservices.h"
#include "guard/stepguard.h"
#include "join/bookcache.h"
#include "join/joinrun.h"
#include "output/outputfile.h"
#include "output/outputkinds.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/loadingview.h"
#include "signin/cookiefile.h"
#include "sources/listfile.h"
#include "sources/pagelinks.h"
#include "sources/sitelisting.h"
#include "sources/sitemaps.h"
#include "urllist/stringlistitems.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace JoinCommand {

namespace {

// A page's failure without the "Could not load ADDRESS: " it may begin with, the address as listed
// or as the browser wrote it: its line names the page.
QString reasonOnly(const QString& description, const QString& page)
{
    // The address as given is tried first: for page "a.html", "Could not load a.html: timed out"
    // becomes "timed out".
    const QString listed = QStringLiteral("Could not load %1: ").arg(page);
    if (description.startsWith(listed))
        return description.mid(listed.size());
    // Otherwise any non-space address after "Could not load " is removed. A description without
    // that prefix comes back unchanged.
    static const QRegularExpression couldNotLoad(QStringLiteral("^Could not load \\S+: "));
    return QString(description).remove(couldNotLoad);
}

} // namespace

QString usage()
{
    // A default-constructed Arguments supplies the defaults quoted in the help. The chained arg
    // calls fill %1 to %5 in order: jobs, settle (milliseconds shown as seconds, e.g. 2000 as 2),
    // timeout, per-host and the cache folder.
    const Arguments defaults;
    return QStringLiteral(
               "Usage: quiltpage-join -o OUTPUT.html [options] (ADDRESS | -l LISTFILE | --links-of ADDRESS |\n"
               "                      --follow-next ADDRESS | --sitemap ADDRESS | --feed ADDRESS)...\n"
               "Loads each address in turn and joins the markup inside each page's body into one HTML file.\n"
               "\n"
               "  -o, --output FILE    the joined page (required): a PDF when its name ends in .pdf, an\n"
               "                       EPUB book when it ends in .epub, an HTML file otherwise; an\n"
               "                       existing file is replaced only once the new one has been written\n"
               "                       whole\n"
               "  --paper a4|letter    the paper of a PDF (that of the locale)\n"
               "  --no-page-numbers    leave the numbers off the sheets of a PDF\n"
               "  -l, --list FILE      join every address of a list file, at this place among the\n"
               "                       addresses; may be given several times. One address a line;\n"
               "                       blank lines and lines starting with # are skipped. A sitemap or\n"
               "                       a feed is read as one\n"
               "  --links-of ADDRESS   join a contents page and then, in its order, the pages it links to\n"
               "                       within its folder (at most 1000; not pictures, media, archives,\n"
               "                       packages, PDF, style sheets or scripts), at this place among the\n"
               "                       addresses; may be given several times\n"
               "  --links-scope PREFIX take the links that start with PREFIX instead\n"
               "  --depth N|all        follow the contents of the listed pages too, N levels deep (1):\n"
               "                       each page's own pages follow it, in the site's reading order\n"
               "  --follow-next ADDRESS join the page, then the page its Next link leads to, and so on\n"
               "                       until a page has none, or it leads out of the page's folder (or\n"
               "                       --links-scope) or back to a page already taken\n"
               "  --max-pages N        list at most N pages of a contents tree or Next chain\n"
               "  --sitemap ADDRESS    join the pages of a sitemap (or sitemap index, gzipped or not)\n"
               "  --feed ADDRESS       join the pages of an RSS or Atom feed's entries, oldest first\n"
               "  --range FIRST-LAST   join only the listed pages FIRST to LAST, counting from 1 (LAST\n"
               "                       left out: to the end)\n"
               "  --dry-run            print the pages that would be joined, in order, one a line, and\n"
               "                       join nothing\n"
               "  --link-pages         make the links among the joined pages lead within the file\n"
               "  --contents           put a list of the joined pages, linking to each, first\n"
               "  --main-only          take only each page's main content, without its site's\n"
               "                       navigation, sidebar and footer\n"
               "  -v, --verbose        say of each page how many words were left out as its site's\n"
               "                       menus (without it, only of a page that lost over a third)\n"
               "  --page-styles        keep each page's look: its style sheets and fonts come along,\n"
               "                       each applying to its own page alone\n"
               "  -j, --jobs N         how many pages load at once, 1 to 16 (%1); each is still joined\n"
               "                       in list order, and 1 loads one page at a time\n"
               "  --per-host N         how many of them at most from one site, 1 to 16 (%4); a page\n"
               "                       that has loaded and only settles does not count\n"
               "  --wait SECONDS       pause that long between two requests to one site\n"
               "  --robots             pause as long between requests as a site's robots.txt asks\n"
               "                       (its Crawl-delay)\n"
               "  --resume             take the pages that a stopped run into the same file read (its\n"
               "                       crash or kill too) and load only the rest\n"
               "  --update             ask each page's server whether it changed since the file was\n"
               "                       last written, load only those that did (and new pages), and\n"
               "                       write the file again\n"
               "  --clear-cache        forget the pages kept for --resume and --update (%5), and join\n"
               "                       nothing\n"
               "  --self-contained     put every picture that the pages show into the joined file, as\n"
               "                       the bytes the pages loaded: the file then shows them without\n"
               "                       their sites. A picture a page did not load, or one over 16 MB,\n"
               "                       keeps its address, and a line says so\n"
               "  --settle SECONDS     how long a loaded page may take to settle before it is read (%2):\n"
               "                       until its network has been quiet for half a second, and the\n"
               "                       pictures a reader would scroll to have loaded. 0 reads each page\n"
               "                       as soon as it has loaded\n"
               "  --timeout SECONDS    how long to wait for one page before taking it as it stands (%3)\n"
               "  --cookies FILE       load the pages with the cookies of a cookie file, as curl -b,\n"
               "                       wget --load-cookies and the browsers' cookie export add-ons\n"
               "                       write them\n"
               "  --sign-in ADDRESS    open a browser window at the address to sign in there, and keep\n"
               "                       the cookies it holds when it is closed; nothing is joined\n"
               "  --signed-in          load the pages with the cookies kept by --sign-in (or by the\n"
               "                       window's Sign In)\n"
               "  --sign-out           forget the kept cookies and the sign-in window's profile\n"
               "  -h, --help           show this help\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 when every step succeeded, 1 when a step failed, 2 for bad usage, 3 when\n"
               "all that failed was pages that showed a site's check of the browser which did not pass.\n")
        .arg(defaults.jobs)
        .arg(static_cast<double>(defaults.settle.count()) / 1000.0)
        .arg(defaults.pageTimeout.count())
        .arg(defaults.perHost)
        .arg(BookCache::defaultRoot());
}

Arguments parse(const QStringList& arguments)
{
    Arguments parsed;
    // Only the first error is kept, so the message names the first bad argument, while the loop
    // still reads the rest.
    auto fail = [&parsed](const QString& message) {
        if (parsed.error.isEmpty())
            parsed.error = message;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is not an option, and neither is anything after "--"; both are taken as
        // addresses.
        const bool isOption = !optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
        if (!isOption) {
            parsed.sources.append({Source::Address, argument});
            continue;
        }
        // value consumes the following argument. When there is none, it records the error and
        // returns an empty string, so the option stores that empty value or fails its own check
        // (which fail then ignores).
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                fail(QStringLiteral("%1 needs a value").arg(argument));
                return {};
            }
            return arguments.at(++i);
        };
        // After "--", arguments that start with '-' are addresses, not options.
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            parsed.output = value();
        } else if (argument == QLatin1String("-l") || argument == QLatin1String("--list")) {
            parsed.sources.append({Source::ListFile, value()});
        } else if (argument == QLatin1String("--timeout")) {
            bool ok = false;
            const int seconds = value().toInt(&ok);
            if (!ok || seconds <= 0)
                fail(QStringLiteral("--timeout takes a whole number of seconds above 0"));
            else
                parsed.pageTimeout = std::chrono::seconds(seconds);
        } else if (argument == QLatin1String("--settle")) {
            bool ok = false;
            const double seconds = value().toDouble(&ok);
            // The range test is negated rather than inverted, so a NaN, which fails every
            // comparison, is refused too.
            if (!ok || !(seconds >= 0 && seconds <= 60))
                fail(QStringLiteral("--settle takes a number of seconds from 0 to 60"));
            else
                parsed.settle = std::chrono::milliseconds(qRound64(seconds * 1000));
        } else if (argument == QLatin1String("-j") || argument == QLatin1String("--jobs")) {
            bool ok = false;
            const int jobs = value().toInt(&ok);
            if (!ok || jobs < 1 || jobs > 16)
                fail(QStringLiteral("--jobs takes a whole number from 1 to 16"));
            else
                parsed.jobs = jobs;
        } else if (argument == QLatin1String("--per-host")) {
            bool ok = false;
            parsed.perHost = value().toInt(&ok);
            if (!ok || parsed.perHost < 1 || parsed.perHost > 16)
                fail(QStringLiteral("--per-host takes a whole number from 1 to 16"));
        } else if (argument == QLatin1String("--wait")) {
            bool ok = false;
            const double seconds = value().toDouble(&ok);
            if (!ok || !(seconds >= 0 && seconds <= 3600))
                fail(QStringLiteral("--wait takes a number of seconds from 0 to 3600"));
            else
                parsed.hostWait = std::chrono::milliseconds(qRound64(seconds * 1000));
        } else if (argument == QLatin1String("--robots")) {
            parsed.robots = true;
        } else if (argument == QLatin1String("--resume")) {
            parsed.resume = true;
        } else if (argument == QLatin1String("--update")) {
            parsed.update = true;
        } else if (argument == QLatin1String("--clear-cache")) {
            parsed.clearCache = true;
        } else if (argument == QLatin1String("--self-contained")) {
            parsed.selfContained = true;
        } else if (argument == QLatin1String("--links-of")) {
            parsed.sources.append({Source::LinksOf, value()});
        } else if (argument == QLatin1String("--links-scope")) {
            parsed.linksScope = value();
        } else if (argument == QLatin1String("--follow-next")) {
            parsed.sources.append({Source::FollowNext, value()});
        } else if (argument == QLatin1String("--sitemap")) {
            parsed.sources.append({Source::Sitemap, value()});
        } else if (argument == QLatin1String("--feed")) {
            parsed.sources.append({Source::Feed, value()});
        } else if (argument == QLatin1String("--depth")) {
            const QString depth = value();
            bool ok = false;
            const int levels = depth.toInt(&ok);
            // "all" is tested before the number, since toInt fails on it anyway. 0 or a negative
            // number is refused.
            if (depth == u"all")
                parsed.depth = UrlSources::AllLevels;
            else if (ok && levels >= 1)
                parsed.depth = levels;
            else
                fail(QStringLiteral("--depth takes a whole number above 0, or all"));
        } else if (argument == QLatin1String("--max-pages")) {
            bool ok = false;
            parsed.maxPages = value().toInt(&ok);
            if (!ok || parsed.maxPages < 1)
                fail(QStringLiteral("--max-pages takes a whole number above 0"));
        } else if (argument == QLatin1String("--range")) {
            // FIRST is required and LAST is optional; nine digits at most keep toInt from
            // overflowing. E.g. "3-" gives first 3 and last 0, meaning to the end, and "5-2" is
            // refused.
            static const QRegularExpression range(QStringLiteral("^(\\d{1,9})-(\\d{1,9})?$"));
            const QRegularExpressionMatch match = range.match(value());
            // When the match fails, the captured texts are empty and toInt gives 0, so the
            // rangeFirst < 1 test also catches that case.
            parsed.rangeFirst = match.captured(1).toInt();
            parsed.rangeLast = match.captured(2).toInt();
            if (!match.hasMatch() || parsed.rangeFirst < 1 ||
                (parsed.rangeLast != 0 && parsed.rangeLast < parsed.rangeFirst))
                fail(QStringLiteral("--range takes FIRST-LAST, the numbers of the first and last page to join "
                                    "(from 1), or FIRST- for all from FIRST"));
        } else if (argument == QLatin1String("--dry-run")) {
            parsed.dryRun = true;
        } else if (argument == QLatin1String("--link-pages")) {
            parsed.linkPages = true;
        } else if (argument == QLatin1String("--contents")) {
            parsed.contents = true;
        } else if (argument == QLatin1String("--paper")) {
            const QString paper = value().toLower();
            if (paper == u"a4")
                parsed.paper = Paper::A4;
            else if (paper == u"letter")
                parsed.paper = Paper::Letter;
            else
                fail(QStringLiteral("--paper takes a4 or letter"));
        } else if (argument == QLatin1String("--no-page-numbers")) {
            parsed.pageNumbers = false;
        } else if (argument == QLatin1String("--main-only")) {
            parsed.mainOnly = true;
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--verbose")) {
            parsed.verbose = true;
        } else if (argument == QLatin1String("--page-styles")) {
            parsed.pageStyles = true;
        } else if (argument == QLatin1String("--cookies")) {
            parsed.cookieFile = value();
        } else if (argument == QLatin1String("--signed-in")) {
            parsed.signedIn = true;
        } else if (argument == QLatin1String("--sign-in")) {
            parsed.signInAt = value();
        } else if (argument == QLatin1String("--sign-out")) {
            parsed.signOut = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            parsed.help = true;
        } else if (argument == QLatin1String("--version")) {
            parsed.version = true;
        } else {
            fail(QStringLiteral("Unknown option %1").arg(argument));
        }
    }
    // These commands need neither an output nor addresses, so the checks below are skipped for
    // them.
    if (parsed.help || parsed.version || parsed.signOut || !parsed.signInAt.isEmpty() || parsed.clearCache)
        return parsed;
    if (parsed.resume && parsed.update)
        fail(QStringLiteral("--resume and --update cannot be given together"));
    // A dry run only prints the list, so it alone may go without -o.
    if (parsed.output.isEmpty() && !parsed.dryRun)
        fail(QStringLiteral("No output file: name one with -o"));
    if (parsed.sources.isEmpty())
        fail(QStringLiteral("No address to join"));
    return parsed;
}

QStringList addresses(const QList<Source>& sources, const std::function<QStringList(const Source&)>& listed,
                      const std::function<void(const QString& dropped, const QString& kept)>& sameAs)
{
    // result keeps the order of the sources, each page where its source stands.
    QStringList result;
    QHash<QString, QString> taken; // page -> the address it was taken by
    // Every page taken is recorded by its pageKey, so that a later listed source can recognise it
    // under another spelling.
    const auto take = [&](const QString& address) {
        taken.insert(UrlSources::pageKey(address), address);
        result.append(address);
    };
    for (const Source& source : sources) {
        // Addresses given directly and plain list files are taken as they stand, repeats included.
        // Only pages from listing sources are checked against what was already taken.
        if (source.kind == Source::Address) {
            take(source.value);
        } else if (source.kind == Source::ListFile && !UrlSources::isPublishedListFile(source.value)) {
            for (const QString& address : listFileAddresses(source.value))
                take(address);
        } else if (listed) {
            for (const QString& address : listed(source)) {
                // E.g. when "page.html" was given as an address and a --links-of listing finds it
                // again, sameAs gets the listed spelling and the earlier one, and the page is not
                // added twice.
                const auto kept = taken.constFind(UrlSources::pageKey(address));
                if (kept == taken.constEnd())
                    take(address);
                else if (sameAs)
                    sameAs(address, *kept);
            }
        }
    }
    return result;
}

namespace {

// The whole text goes on one line after the program's name; its CR LF breaks, if any, are shown
// escaped by printable.
void printLine(std::FILE* err, const QString& text)
{
    std::fprintf(err, "quiltpage-join: %s\n", printable(text).toLocal8Bit().constData());
}

// --sign-in and --sign-out.
int keepSignIn(const Arguments& arguments, const Browser& browser, std::FILE* err)
{
    KeptSignIn kept;
    try {
        // --sign-out is tested first, so when both are given only the sign-out happens.
        if (arguments.signOut) {
            kept.signOut();
            printLine(err, QStringLiteral("signed out: the kept cookies are forgotten"));
            return Success;
        }
        const Cookies cookies = kept.signIn(arguments.signInAt, browser.signInWindow);
        printLine(err, cookies.empty() ? QStringLiteral("the sign-in window held no cookies: none are kept")
                                       : QStringLiteral("signed in: the cookies of %1 are kept for --signed-in")
                                             .arg(KeptSignIn::sitesOf(cookies)));
        // A sign-in window that held no cookies counts as a failed step (exit 1).
        return cookies.empty() ? StepFailed : Success;
    } catch (const Failure& failure) {
        printLine(err, failure.description());
        return StepFailed;
    }
}

// The cookies of --cookies and --signed-in; a malformed line of a cookie file is told. Throws
// Failure when a file cannot be read, or there is no sign-in to use.
Cookies cookiesToUse(const Arguments& arguments, std::FILE* err)
{
    Cookies cookies;
    // The cookie file's cookies come first and the kept sign-in's are appended, so both apply when
    // both options are given.
    if (!arguments.cookieFile.isEmpty()) {
        const CookieFile::Read read = CookieFile::read(arguments.cookieFile);
        // A malformed line is printed but does not stop the command; the cookies read from the
        // other lines are still used.
        for (const QString& problem : read.problems)
            printLine(err, QStringLiteral("%1: %2").arg(arguments.cookieFile, problem));
        cookies = read.cookies;
    }
    if (arguments.signedIn) {
        const KeptSignIn kept;
        if (!kept.isSignedIn())
            throw Failure(Failure::FileNotFound, QStringLiteral("--signed-in: not signed in (sign in first with "
                                                                "--sign-in ADDRESS)"));
        const Cookies signedIn = kept.cookies();
        cookies.insert(cookies.end(), signedIn.cbegin(), signedIn.cend());
    }
    return cookies;
}

// The pages that a source other than an address or a plain list file lists, told as it goes ("Listing
// 412 pages…"), with what the listing left out noted. Throws Failure when its first page cannot be
// read.
QStringList listedPages(const Source& source, const Arguments& arguments, const JoinOptions& options,
                        const Browser& browser, ConsoleProgress& progress, JoinReport& report)
{
    std::unique_ptr<LoadingView> view;
    std::unique_ptr<UrlSources::ViewSitePages> pages;
    // The loading view and the site reader are created on first use only, so a local sitemap or
    // feed file is read without one.
    const auto site = [&]() -> UrlSources::ViewSitePages& {
        if (!pages) {
            view = browser.loadingView();
            view->setLoadOptions(options.loadOptions());
            pages = std::make_unique<UrlSources::ViewSitePages>(*view, browser.events, options.pageTimeout);
        }
        return *pages;
    };
    // 0, the value when --max-pages was not given, means no limit.
    const int maxPages = arguments.maxPages > 0 ? arguments.maxPages : UrlSources::NoPageLimit;
    // On a terminal every count redraws the bar. In a log a line comes only when the count has
    // grown by at least 100 since the last one told, e.g. at 100, then at 200 or above.
    const UrlSources::ListingWatch watch{.listed = [&progress, lastTold = 0](int listed) mutable {
        // A log gets a line every hundred pages.
        if (progress.isTerminal() || listed >= lastTold + 100) {
            progress.setText(QStringLiteral("Listing %1 pages…").arg(listed));
            lastTold = listed;
        }
    }};
    UrlSources::Listing listing;
    switch (source.kind) {
    case Source::LinksOf:
        listing = UrlSources::contentsTree(site(), source.value, arguments.linksScope, arguments.depth, maxPages, watch);
        break;
    case Source::FollowNext:
        listing = UrlSources::nextChain(site(), source.value, arguments.linksScope, maxPages, watch);
        break;
    default: {
        // A sitemap or feed: a local file is read as it is, one of a site from a page of that site: the
        // list itself when the browser shows it (not a gzipped one), else the site's home or robots.txt.
        QString origin;
        const auto fetch = [&](const QString& address) {
            const QUrl url(address);
            // A relative path or file URL is read from disk, without the browser.
            if (url.isRelative() || url.isLocalFile())
                return UrlSources::localFileBytes(address);
            const QString home = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
            const QStringList ofSite{address, home + u'/', home + QStringLiteral("/robots.txt")};
            // The list's own address is tried first, then the site's home, then its robots.txt,
            // until one loads and origin becomes home. Only a failure of the last one is rethrown.
            // origin outlives each call, so a later address of the same site skips the loop.
            for (qsizetype i = 0; origin != home; ++i) {
                try {
                    site().links(ofSite.at(i));
                    origin = home;
                } catch (const Failure&) {
                    if (i + 1 == ofSite.size())
                        throw;
                }
            }
            // The loop above has run site(), which creates view, at least once for this site, so
            // view is set here.
            return view->fetch(address);
        };
        listing.addresses = UrlSources::publishedPages(source.value, fetch);
        break;
    }
    }
    // A one-level contents tree gets the listing's own message for what it left out. Deeper trees
    // and Next chains were stopped by --max-pages, and the note gives how many were listed.
    if (listing.leftOut > 0 && source.kind == Source::LinksOf && arguments.depth == 1)
        report.noted(source.value, UrlSources::leftOutMessage(listing.leftOut));
    else if (listing.leftOut > 0)
        report.noted(source.value, QStringLiteral("more pages follow: --max-pages stopped the listing at %1")
                                       .arg(listing.addresses.size()));
    for (const QString& missing : std::as_const(listing.missing))
        report.noted(missing, QStringLiteral("the contents page links to it, but the site does not have it: "
                                             "left out"));
    for (const auto& [page, why] : std::as_const(listing.failed))
        report.noted(page, QStringLiteral("its links could not be read: %1").arg(reasonOnly(why, page)));
    for (const auto& [page, same] : std::as_const(listing.sameAs))
        report.noted(page, QStringLiteral("the same page as %1: joined once").arg(same));
    return listing.addresses;
}

} // namespace

int run(const Arguments& arguments, Browser browser, std::FILE* err, bool errIsTerminal, std::FILE* out)
{
    // Sign-in and sign-out run on their own and end the command with their status.
    if (arguments.signOut || !arguments.signInAt.isEmpty())
        return keepSignIn(arguments, browser, err);
    if (arguments.clearCache) {
        try {
            // The size is read before the cache is cleared so the line can tell what was freed,
            // e.g. 2,500,000 bytes as "2.5 MB".
            const qint64 bytes = BookCache::size();
            BookCache::clear();
            printLine(err, QStringLiteral("quiltpage-join: forgot the pages kept for --resume and --update (%1 MB)")
                               .arg(QString::number(double(bytes) / 1e6, 'f', 1)));
            return Success;
        } catch (const Failure& failure) {
            printLine(err, failure.description());
            return StepFailed;
        }
    }
    const auto refused = [err](const Failure& failure) {
        printLine(err, failure.description());
        return BadUsage;
    };
    // An output that cannot be written, and cookies that cannot be read, are refused before any page
    // loads.
    try {
        // Opening the output here makes a path that cannot be written a usage error (exit 2)
        // before any page loads. A dry run writes nothing, so it is not tried.
        if (!arguments.dryRun) {
            OutputFile probe; // discarded as it goes
            probe.open(arguments.output);
        }
        const Cookies cookies = cookiesToUse(arguments, err);
        // The browser's cookies are changed only when there are some to add.
        if (!cookies.empty())
            browser.useCookies(cookies);
    } catch (const Failure& failure) {
        return refused(failure);
    }
    ConsoleProgress progress(err, errIsTerminal);
    ConsoleLines lines(err, progress);
    // The output's name says what it is to be.
    const OutputKind kind = outputKindOf(arguments.output, int(OutputKind::Html));
    // A PDF or an EPUB shows only the pictures it holds; a file keeps the address of one it cannot hold.
    ConsoleJoinReport report(lines,
                             kind == OutputKind::Pdf    ? QStringLiteral("the picture %1 is left out of the PDF: %2")
                             : kind == OutputKind::Epub ? QStringLiteral("the picture %1 is left out of the EPUB: %2")
                                                        : QStringLiteral("the picture %1 stays an address: %2"));
    // The options are shared by the listing of pages and by the join itself.
    const JoinOptions options{.pageTimeout = arguments.pageTimeout,
                              .settleLimit = arguments.settle,
                              .loadingViews = arguments.jobs,
                              .perHost = arguments.perHost,
                              .hostWait = arguments.hostWait,
                              .robots = arguments.robots,
                              .selfContained = arguments.selfContained,
                              .pictureLimit = arguments.pictureLimit,
                              .mainOnly = arguments.mainOnly,
                              .verbose = arguments.verbose,
                              .pageStyles = arguments.pageStyles,
                              .shaping = {.linkPages = arguments.linkPages, .contents = arguments.contents},
                              .titled = std::any_of(arguments.sources.cbegin(), arguments.sources.cend(),
                                                    [](const Source& source) {
                                                        return source.kind != Source::Address &&
                                                               source.kind != Source::ListFile;
                                                    }),
                              .reuse = arguments.resume   ? JoinOptions::Reuse::Stopped
                                       : arguments.update ? JoinOptions::Reuse::Unchanged
                                                          : JoinOptions::Reuse::Nothing};

    // A page that lists others and cannot be read is a failed step, as a page that cannot be joined is.
    int& failedContentsPages = report.failedBefore;
    // A Failure while listing one source is caught here, counted and noted under that source, so
    // the other sources are still listed.
    const auto listed = [&](const Source& source) {
        try {
            return listedPages(source, arguments, options, browser, progress, report);
        } catch (const Failure& failure) {
            ++failedContentsPages;
            report.noted(source.value, reasonOnly(failure.description(), source.value));
            return QStringList();
        }
    };
    QStringList texts;
    try {
        texts = addresses(arguments.sources, listed, [&](const QString& dropped, const QString& kept) {
            report.noted(dropped, QStringLiteral("the same page as %1: joined once").arg(kept));
        });
    } catch (const Failure& failure) {
        return refused(failure);
    }
    // E.g. with 10 pages listed, --range 3-5 slices from index 2 for 3 pages, giving pages 3 to 5.
    // --range 8-20 clamps LAST to 10 and keeps pages 8 to 10. FIRST beyond the count is refused.
    if (arguments.rangeFirst > 0) {
        if (arguments.rangeFirst > texts.size()) {
            printLine(err, QStringLiteral("no address to join: --range starts at page %1 of the %2 listed")
                               .arg(arguments.rangeFirst)
                               .arg(texts.size()));
            return BadUsage;
        }
        const qsizetype last = arguments.rangeLast > 0 ? std::min<qsizetype>(arguments.rangeLast, texts.size())
                                                       : texts.size();
        texts = texts.sliced(arguments.rangeFirst - 1, last - arguments.rangeFirst + 1);
    }
    if (arguments.dryRun) {
        // The "Listing…" bar is on the error stream; it is closed before the addresses go to out,
        // so a terminal showing both stays tidy.
        progress.finishLine();
        for (const QString& address : std::as_const(texts))
            std::fprintf(out, "%s\n", printable(address).toLocal8Bit().constData());
        std::fflush(out);
        // A dry run fails only through contents pages that could not be read.
        return failedContentsPages == 0 ? Success : StepFailed;
    }
    // Contents pages that could not be read, and nothing else to join: there is no list to run.
    if (texts.isEmpty() && failedContentsPages > 0) {
        // An empty summary plus failedBefore gives a closing line that counts the failed contents
        // pages.
        report.ended({});
        return StepFailed;
    }
    // Sources that listed nothing, with no failure among them, are bad usage (exit 2).
    if (texts.isEmpty()) {
        printLine(err, QStringLiteral("no address to join: the lists given hold none"));
        return BadUsage;
    }
    StringListItems list(texts);
    JoinRun join(JoinServices{.list = list,
                              .loadingView = browser.loadingView,
                              .events = browser.events,
                              .progress = progress,
                              .report = report,
                              .booksFolder = BookCache::defaultRoot()});
    // serveWindow lets the event queue run while the writer works.
    const std::unique_ptr<OutputWriter> writer =
        makeWriter(kind, {.printer = browser.printer,
                          .paper = arguments.paper,
                          .pageNumbers = arguments.pageNumbers,
                          .contents = arguments.contents,
                          .fallbackLanguage = QLocale::system().bcp47Name(),
                          .serveWindow = [&browser] { browser.events.yield(); }});
    // A failure is about the page being joined, if any, which its line names (unless its own words
    // begin with it).
    StepGuard guard([&](int, const QString& description) {
        // A failure with no page in step, or whose description already begins with the page and a
        // space, is printed whole. Any other failure is noted under its page, without a leading
        // "Could not load ADDRESS: ".
        const QString& page = join.pageInStep();
        if (page.isEmpty() || description.startsWith(page + u' '))
            lines.print(QStringLiteral("quiltpage-join: %1").arg(description));
        else
            report.noted(page, reasonOnly(description, page));
    });
    join.run(guard, arguments.output, *writer, options);
    // Success needs both no failed step in the run and no failed contents page.
    if (guard.failureCount() == 0 && failedContentsPages == 0)
        return Success;
    // Challenged (3) is returned only when every failed step was a page counted as challenged in
    // the summary that ended recorded, and no contents page failed.
    return guard.failureCount() == report.summary.challenged && failedContentsPages == 0 ? Challenged : StepFailed;
}

} // namespace JoinCommand
