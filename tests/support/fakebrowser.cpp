#include "support/fakebrowser.h"

#include "platform/failure.h"

void FakeBrowser::enter(const QString& call)
{
    calls.append(call);
    if (onCall)
        onCall(call);
    // A scripted failure is removed before it is thrown, so only the first matching call fails;
    // that call is still logged in calls.
    const auto scripted = failNext.constFind(call);
    if (scripted != failNext.constEnd()) {
        const QString description = scripted.value();
        failNext.erase(scripted);
        throw Failure(Failure::BrowserFailure, description);
    }
}

void FakeBrowser::navigate(const QString& address)
{
    enter(QStringLiteral("navigate"));
    navigations.append(address);
    if (clock)
        navigationTimes.append(clock());
    m_current = address;
    m_polls = 0;
    m_answer = {};
    // Uses find() rather than value() because taking from firstAnswers changes the shared page:
    // with two queued answers, the first and second navigations to it, from any view, get them,
    // and later ones get answer.
    if (const auto page = pages.find(address); page != pages.end())
        m_answer = page->firstAnswers.isEmpty() ? page->answer : page->firstAnswers.takeFirst();
    m_stopped = false;
}

int FakeBrowser::readyState()
{
    enter(QStringLiteral("readyState"));
    // A blank page or a stopped load is complete at once.
    if (m_current == QLatin1String("about:blank") || m_stopped)
        return Complete;
    const Page page = pages.value(m_current);
    if (page.neverCompletes)
        return 1;
    // With pollsUntilComplete 2, the calls after a navigation return 1, 1, then Complete, as
    // m_polls counts 0, 1, 2.
    return m_polls++ < page.pollsUntilComplete ? 1 : Complete;
}

bool FakeBrowser::isSettled()
{
    enter(QStringLiteral("isSettled"));
    // An address missing from pages reads as a default Page, which settles.
    return m_stopped || !pages.value(m_current).neverSettles;
}

void FakeBrowser::stop()
{
    enter(QStringLiteral("stop"));
    m_stopped = true;
}

PageRead FakeBrowser::read(const ReadOptions& options)
{
    enter(QStringLiteral("read"));
    lastRead = options;
    const auto page = pages.constFind(m_current);
    // The checks run in order: unknown address, then the page's loadError, then a dropped answer
    // or a status of 400 or more.
    if (page == pages.constEnd())
        throw Failure(Failure::PageLoadFailed, QStringLiteral("Could not load %1: no such page").arg(m_current));
    if (!page->loadError.isEmpty())
        throw Failure(Failure::PageLoadFailed, page->loadError);
    if (m_answer.dropped || m_answer.status >= 400)
        throw Failure(Failure::PageLoadFailed, QStringLiteral("Could not load %1: the server answered %2")
                                                   .arg(m_current, m_answer.dropped ? QStringLiteral("nothing")
                                                                                    : QString::number(m_answer.status)));
    if (options.pictures) {
        // Each entry splits at its first ": ", so "a.png: too big" is told as kept("a.png", "too
        // big").
        for (const QString& kept : page->keptPictures)
            options.pictures->kept(kept.section(QStringLiteral(": "), 0, 0), kept.section(QStringLiteral(": "), 1));
    }
    return {page->body, page->title, {m_current}};
}

LoadingView::PageLinks FakeBrowser::links()
{
    enter(QStringLiteral("links"));
    const auto page = pages.constFind(m_current);
    if (page == pages.constEnd())
        throw Failure(Failure::PageLoadFailed, QStringLiteral("Could not load %1: no such page").arg(m_current));
    return {m_current, page->links, {}, {}, page->next};
}

QStringList FakeBrowser::unchangedPages(const QList<KnownPage>& known, int)
{
    enter(QStringLiteral("unchangedPages"));
    asked.append(known);
    QStringList unchanged;
    for (const KnownPage& page : known) {
        // A page whose known ETag is empty is never reported as unchanged.
        if (!page.etag.isEmpty() && pages.value(page.address).answer.etag == page.etag)
            unchanged.append(page.address);
    }
    return unchanged;
}

QString FakeBrowser::challenge()
{
    enter(QStringLiteral("challenge"));
    // Counts this view's navigations to the current page, this one included: with challengedLoads
    // 2, the first and second loads are challenged and the third is not.
    const int loads = int(navigations.count(m_current));
    return loads > 0 && loads <= pages.value(m_current).challengedLoads ? QStringLiteral("\"Just a moment...\"") : QString();
}

QByteArray FakeBrowser::fetch(const QString& address)
{
    enter(QStringLiteral("fetch"));
    // Looks the address up directly rather than using the current page, and ignores loadError and
    // the server answer.
    const auto page = pages.constFind(address);
    if (page == pages.constEnd())
        throw Failure(Failure::PageLoadFailed, QStringLiteral("the server answered 404 Not Found"));
    return page->body.toUtf8();
}

void FakePrinter::start(const QString& html, const PrintOptions&)
{
    printed.append(html);
}

QStringList FakePrinter::finish(const std::function<void(QByteArrayView)>& write)
{
    // Each finish() needs a start() not yet finished; m_finished counts those already finished, in
    // start order.
    if (m_finished == printed.size())
        throw Failure(Failure::BrowserFailure, QStringLiteral("Nothing is being printed"));
    ++m_finished;
    const QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Records each object's byte offset for the cross-reference table: the header is 9 bytes, so
    // the first object starts at 9 and its entry reads 0000000009 00000 n.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free-list head the format requires, and Size counts it, so three objects give
    // 4.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    write(pdf);
    return {};
}

namespace {

// A view handed out to a run; closing it leaves the fake behind.
class HandedOutView final : public LoadingView
{
public:
    // m_open goes up on construction and down on destruction, so open() counts the views still
    // alive.
    HandedOutView(FakeBrowser& view, int& open) : m_view(view), m_open(open) { ++m_open; }
    ~HandedOutView() override { --m_open; }

    void navigate(const QString& address) override { m_view.navigate(address); }
    int readyState() override { return m_view.readyState(); }
    void stop() override { m_view.stop(); }
    ServerAnswer serverAnswer() override { return m_view.serverAnswer(); }
    QStringList unchangedPages(const QList<KnownPage>& known, int atOnce) override
    {
        return m_view.unchangedPages(known, atOnce);
    }
    QString challenge() override { return m_view.challenge(); }
    void setLoadOptions(const LoadOptions& options) override { m_view.setLoadOptions(options); }
    void setDeadline(std::chrono::steady_clock::time_point deadline) override { m_view.setDeadline(deadline); }
    void advance() override { m_view.advance(); }
    bool isSettled() override { return m_view.isSettled(); }
    PageRead read(const ReadOptions& options) override { return m_view.read(options); }
    PageLinks links() override { return m_view.links(); }
    QByteArray fetch(const QString& address) override { return m_view.fetch(address); }

private:
    FakeBrowser& m_view;
    int& m_open;
};

} // namespace

FakeBrowser& FakeLoadingViews::view(size_t index)
{
    // Views are made on demand, and the deque keeps earlier references valid as it grows.
    while (m_views.size() <= index)
        m_views.emplace_back(pages);
    return m_views[index];
}

LoadingViewFactory FakeLoadingViews::factory()
{
    // Each view handed out takes the next index, so a view scripted in advance through view(n) is
    // the n-th one handed out.
    return [this] { return std::make_unique<HandedOutView>(view(m_handedOut++), m_open); };
}

namespace {

class HandedOutPrinter final : public Printer
{
public:
    explicit HandedOutPrinter(Printer& printer) : m_printer(printer) {}
    void start(const QString& html, const PrintOptions& options) override { m_printer.start(html, options); }
    bool isDone() override { return m_printer.isDone(); }
    QStringList finish(const std::function<void(QByteArrayView)>& write) override { return m_printer.finish(write); }

private:
    Printer& m_printer;
};

} // namespace

PrinterFactory FakeLoadingViews::printerFactory()
{
    // Every printer handed out forwards to the same FakePrinter.
    return [this] { return std::make_unique<HandedOutPrinter>(printer); };
}
