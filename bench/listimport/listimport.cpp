// Reads one list file the way "Load URL(s) From Text File" does and prints how long it took and the
// process's peak resident memory.
//
//   quiltpage_bench_listimport [--count-only | --list-view] FILE
//
// By default every line is kept in a list held in a QStringList. With --count-only the lines are
// only counted, so the peak shows what reading itself takes, whatever the size of the file. With
// --list-view they go into the list view of the window (ListViewWidget behind QtListView), shown at
// the window's size; the time includes one round of the event queue after the import, the layout and
// painting the user waits for. That needs a display: QT_QPA_PLATFORM=offscreen serves.
//
// A file that is refused (over the size limit, an overlong line) prints the failure with the time it
// took and the peak memory, and exits with 1.

#include "platform/failure.h"
#include "platform/listitems.h"
#include "platform/messageboxes.h"
#include "platform/qt/listviewwidget.h"
#include "platform/qt/qtlistview.h"
#include "sources/listfile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QScrollBar>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

class StringListItems : public ListItems
{
public:
    explicit StringListItems(bool keepItems) : m_keepItems(keepItems) {}

    int count() const override { return m_count; }
    QString text(int position) const override
    {
        requireListPosition(position, 1, static_cast<int>(m_items.size()));
        return m_items.at(position - 1);
    }
    void setText(int position, const QString& text) override
    {
        requireListPosition(position, 1, static_cast<int>(m_items.size()));
        m_items[position - 1] = text;
    }
    void add(const QString& text) override
    {
        if (m_keepItems)
            m_items.append(text);
        ++m_count;
    }
    void insert(int position, const QString& text) override
    {
        requireListPosition(position, 1, static_cast<int>(m_items.size()) + 1);
        m_items.insert(position - 1, text);
        ++m_count;
    }
    void remove(int position) override
    {
        requireListPosition(position, 1, static_cast<int>(m_items.size()));
        m_items.removeAt(position - 1);
        --m_count;
    }
    void clear() override
    {
        m_items.clear();
        m_count = 0;
    }

private:
    bool m_keepItems;
    QStringList m_items;
    int m_count = 0;
};

class ConsoleMessageBoxes : public MessageBoxes
{
public:
    void show(const QString& text, MessageIcon, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
};

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double secondsOf(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

enum class Mode
{
    KeepInList,
    CountOnly,
    ListView
};

} // namespace

int main(int argc, char* argv[])
{
    Mode mode = Mode::KeepInList;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--count-only") == 0)
            mode = Mode::CountOnly;
        else if (qstrcmp(argv[i], "--list-view") == 0)
            mode = Mode::ListView;
    }
    std::unique_ptr<QCoreApplication> app;
    if (mode == Mode::ListView)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeAll(QStringLiteral("--count-only"));
    arguments.removeAll(QStringLiteral("--list-view"));
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: quiltpage_bench_listimport [--count-only | --list-view] FILE\n");
        return 2;
    }
    const QString path = arguments.first();
    const double fileMiB = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);

    // The list as the window sets it up: 6855 x 2535 twips (457 x 169 pixels), Arial bold 9 points,
    // one column "URL(s)" of 6500 twips.
    std::unique_ptr<ListViewWidget> widget;
    std::unique_ptr<ListItems> list;
    if (mode == Mode::ListView) {
        widget = std::make_unique<ListViewWidget>();
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(9);
        font.setWeight(QFont::Bold);
        widget->setFont(font);
        widget->resize(457, 169);
        widget->setHeaderLabels({QStringLiteral("URL(s)")});
        widget->setColumnWidth(0, 433);
        widget->show();
        QCoreApplication::processEvents();
        list = std::make_unique<QtListView>(widget.get());
    } else {
        list = std::make_unique<StringListItems>(mode == Mode::KeepInList);
    }

    ConsoleMessageBoxes boxes;
    QElapsedTimer timer;
    timer.start();
    try {
        Main::LoadListFile(*list, path, boxes);
    } catch (const Failure& failure) {
        std::printf("refused after %.3f s, peak RSS %.1f MiB: %s\n", secondsOf(timer), peakResidentMiB(),
                    qPrintable(failure.description()));
        return 1;
    }
    const double importSeconds = secondsOf(timer);

    if (mode == Mode::ListView) {
        QCoreApplication::processEvents();
        const double totalSeconds = secondsOf(timer);
        // That the view took the items in: the rows below the visible ones are what it scrolls over.
        std::printf("list view: %d rows, scroll range %d, first row %d pixels high\n", widget->topLevelItemCount(),
                    widget->verticalScrollBar()->maximum(), widget->visualItemRect(widget->topLevelItem(0)).height());
        std::printf("%d items from %.1f MiB into the list view in %.3f s (appending %.3f s, then %.3f s of "
                    "events), peak RSS %.1f MiB\n",
                    list->count(), fileMiB, totalSeconds, importSeconds, totalSeconds - importSeconds,
                    peakResidentMiB());
        return 0;
    }
    std::printf("%d items from %.1f MiB in %.3f s (%s), peak RSS %.1f MiB\n", list->count(), fileMiB, importSeconds,
                mode == Mode::CountOnly ? "counted only" : "kept in a list", peakResidentMiB());
    return 0;
}
