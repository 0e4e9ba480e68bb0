#pragma once

#include "join/loadingpool.h"
#include "output/pdfprinting.h"
#include "platform/loadingview.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// A browser view that serves scripted pages. Its document is the last page navigated to. Any call
// can be made to fail: failNext[call] throws once with that description.
class FakeBrowser final : public LoadingView
{
public:
    struct Page
    {
        QString body;
        int pollsUntilComplete = 0;  // readyState() calls that report "loading" first
        QString loadError;           // when set, reading the body fails with it
        bool neverCompletes = false; // until stop()
        bool neverSettles = false;   // complete, but settles only when stopped
        QStringList keptPictures;    // told to the inlining as kept, "picture: why"
        QString title;
        QStringList links; // where its links lead
        QString next = {}; // where its Next leads
        // What the server answers its first navigations (one each, taken in turn; a read of one that
        // is no page fails as the server's error page), and then every other.
        QList<ServerAnswer> firstAnswers = {};
        ServerAnswer answer = {.status = 200};
        // Its first navigations show a site's check of the browser instead (see challenge()).
        int challengedLoads = 0;
    };

    FakeBrowser() : pages(m_ownPages) {}
    // A view that serves pages it shares with other views.
    explicit FakeBrowser(QHash<QString, Page>& served) : pages(served) {}

    void navigate(const QString& address) override;
    int readyState() override;
    void stop() override;
    ServerAnswer serverAnswer() override { return m_answer; }
    void setLoadOptions(const LoadOptions& options) override { loadOptions = options; }
    void setDeadline(std::chrono::steady_clock::time_point) override {}
    void advance() override {}
    bool isSettled() override;
    // The page's body (its pictures told as kept, when asked to inline them) and title; the
    // options are kept in lastRead.
    PageRead read(const ReadOptions& options) override;
    PageLinks links() override;
    // The body of the page at address, as bytes.
    QByteArray fetch(const QString& address) override;
    // Those whose ETag is still the one known.
    QStringList unchangedPages(const QList<KnownPage>& known, int atOnce) override;
    // "\"Just a moment...\"" for a page's first challengedLoads navigations.
    QString challenge() override;

    QHash<QString, Page>& pages;
    LoadOptions loadOptions;
    ReadOptions lastRead;
    QHash<QString, QString> failNext; // call name -> description
    // Called at the start of every call with the call's name, before any scripted failure.
    std::function<void(const QString& call)> onCall;

    QStringList calls;       // every call's name, in order
    QStringList navigations; // addresses navigated to, in order
    QList<QList<KnownPage>> asked; // the pages each unchangedPages() call asked about
    // When each navigation was made, by this clock, when it is set.
    std::function<std::chrono::steady_clock::time_point()> clock;
    QList<std::chrono::steady_clock::time_point> navigationTimes;
    QString current() const { return m_current; }

private:
    void enter(const QString& call);

    QHash<QString, Page> m_ownPages;

    QString m_current;
    int m_polls = 0;
    ServerAnswer m_answer;
    bool m_stopped = false;
};

// A printer that writes a PDF of one empty sheet for each document; the markup of each is kept in
// printed, in the order started. Prints started are finished in the order started.
class FakePrinter final : public Printer
{
public:
    void start(const QString& html, const PrintOptions& options) override;
    bool isDone() override { return true; }
    QStringList finish(const std::function<void(QByteArrayView)>& write) override;

    QStringList printed;

private:
    qsizetype m_finished = 0;
};

// The loading views of join runs: FakeBrowsers that serve the same pages, handed out in order by
// the factory. A run closes the views it was given; the fakes stay here to be looked at. So does
// the one printer that printerFactory() hands out, however often.
class FakeLoadingViews
{
public:
    QHash<QString, FakeBrowser::Page> pages;
    FakePrinter printer;

    // The view the factory hands out as its index-th (from 0), made when first asked for: a test
    // may script it before a run.
    FakeBrowser& view(size_t index);
    LoadingViewFactory factory();
    PrinterFactory printerFactory();
    size_t handedOut() const { return m_handedOut; }
    int open() const { return m_open; } // handed out and not closed yet

private:
    std::deque<FakeBrowser> m_views;
    size_t m_handedOut = 0;
    int m_open = 0;
};
