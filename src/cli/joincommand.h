#pragma once

#include "join/joinrun.h"
#include "output/pdfprinting.h"
#include "platform/paper.h"
#include "signin/keptsignin.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>

class LoadingView;
class EventQueue;

// quiltpage-join: joins the pages named on the command line into one file, with the very steps
// of the window's Start Joining, and asks nothing.
namespace JoinCommand {

enum ExitStatus : int
{
    Success = 0,
    StepFailed = 1,
    BadUsage = 2,
    Challenged = 3 // no other step failed, but a page was a site's check of the browser that did not pass
};

// One address, a list file whose every line is one (or a sitemap or feed), or what lists them on a
// site: a contents page, a first page whose Next links lead on, a sitemap, a feed; in the order given.
struct Source
{
    enum Kind
    {
        Address,
        ListFile,
        LinksOf,
        FollowNext,
        Sitemap,
        Feed
    } kind;
    QString value;
    bool operator==(const Source&) const = default;
};

struct Arguments
{
    QString output;
    QList<Source> sources;
    std::chrono::seconds pageTimeout{30};
    std::chrono::milliseconds settle = JoinOptions().settleLimit; // the longest a page may take to settle
    int jobs = JoinOptions().loadingViews;                        // pages loaded at once
    int perHost = JoinOptions().perHost;                          // of them from one host
    std::chrono::milliseconds hostWait{0};                        // between two requests to a host
    bool robots = false;                                          // heed robots.txt's crawl delay
    bool resume = false;     // take the pages a stopped run of the same output read
    bool update = false;     // take the pages whose servers say they have not changed
    bool clearCache = false; // forget every book's pages, and join nothing
    bool selfContained = false;
    qint64 pictureLimit = 16 * 1024 * 1024; // the largest picture put in, with selfContained
    QString linksScope;                     // empty: the folder of each contents page
    int depth = 1;                          // the levels of contents followed (UrlSources::AllLevels)
    int maxPages = 0;                       // the most pages a contents tree or Next chain lists; 0: no limit
    int rangeFirst = 0;                     // the listed pages joined, from 1; 0: all
    int rangeLast = 0;                      // 0: to the last
    bool dryRun = false;                    // print the pages to join, and join nothing
    bool linkPages = false;
    bool contents = false;
    bool mainOnly = false;
    bool verbose = false; // every page's words left out as its site's menus are told
    bool pageStyles = false;
    Paper paper = localePaper(); // of a PDF
    bool pageNumbers = true;     // on the sheets of a PDF
    QString cookieFile;          // the cookies the pages load with, in a cookie file
    bool signedIn = false;       // and with those of the sign-in window
    QString signInAt;            // opens the sign-in window at this address, and joins nothing
    bool signOut = false;        // forgets the sign-in, and joins nothing
    bool help = false;
    bool version = false;
    QString error; // set when the arguments are not usable
};

Arguments parse(const QStringList& arguments); // without the program name
QString usage();

struct Browser
{
    LoadingViewFactory loadingView;
    PrinterFactory printer;
    EventQueue& events;
    std::function<void(const Cookies&)> useCookies = {}; // before the first page loads
    KeptSignIn::Window signInWindow = {};
};

// The addresses to join: each address as given, the addresses of each list file as command-line
// tools read such files (one address a line, blanks around it dropped, with any line ending; blank
// lines and lines that start with # are skipped; a list file that is a sitemap or a feed is read as
// one, through listed), and for each other source what listed gives. A page that listed gives is
// taken once: one that is the same page as an address before it (see UrlSources::pageKey) is left
// out and sameAs told of it and of the one kept; addresses given are all taken. Throws Failure when a
// list file cannot be read.
QStringList addresses(const QList<Source>& sources, const std::function<QStringList(const Source&)>& listed = {},
                      const std::function<void(const QString& dropped, const QString& kept)>& sameAs = {});

// Runs the join and returns the exit status. Progress and failures go to err.
// With --dry-run the pages go to out, one a line.
int run(const Arguments& arguments, Browser browser, std::FILE* err, bool errIsTerminal, std::FILE* out = stdout);

} // namespace JoinCommand
