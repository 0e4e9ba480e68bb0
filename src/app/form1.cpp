/*
 * Main window: it lays out its controls at twip positions converted to pixels, then wraps the list
 * widget, progress bar and pointers in the platform interfaces that list editing, dragging, link
 * listing and joins work through. Each button handler makes a StepGuard and hands the work to
 * UrlList, UrlSources or a JoinRun. Join options come from four checkboxes kept in the settings
 * store plus the Loading dialog's settings; joinInto disables the idle-only controls for a run and
 * records the running join so Stop can reach it. createControls must run before the wrappers are
 * built, and those before the join report, join and drag that hold references to them.
 */
#include "app/form1.h"

#include "app/loadingdialog.h"

#include "app/mainmodule.h"
#include "app/picturebutton.h"
#include "app/splash.h"
#include "guard/errorreport.h"
#include "guard/stepguard.h"
#include "guard/steps.h"
#include "join/boxesjoinreport.h"
#include "output/outputkinds.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/filedialog.h"
#include "platform/fileexists.h"
#include "platform/loadingview.h"
#include "platform/messageboxes.h"
#include "platform/pointer.h"
#include "platform/qt/listviewwidget.h"
#include "platform/qt/qtlistview.h"
#include "platform/qt/qtprogressbar.h"
#include "platform/qt/qtwidgetpointer.h"
#include "platform/settingsstore.h"
#include "product/product.h"
#include "sources/listfile.h"
#include "sources/listimport.h"
#include "sources/pagelinks.h"
#include "sources/urlsources.h"
#include "urllist/reordering.h"
#include "urllist/stringlistitems.h"
#include "urllist/urllist.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>

namespace {

QFont designedFont(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    return font;
}

// Each of the four values goes through Main::toPixels on its own, so the right edge is the
// converted left plus the converted width, not a converted right edge.
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(Main::toPixels(left), Main::toPixels(top), Main::toPixels(width), Main::toPixels(height));
}

} // namespace

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_signIn(m_services.signInFolder)
{
    setObjectName(QStringLiteral("Form1"));
    // The caption stored with the window; the load handler puts the product title in its place.
    setWindowTitle(QStringLiteral("Form1"));
    setFont(designedFont(9));
    // The designed 5295 twips and a row more, below the progress bar, for the contents-page button
    // and the join's options: the browser views' places stay below the visible area.
    setFixedSize(Main::toPixels(8040), Main::toPixels(6075));
    setMouseTracking(true);
    // Must come before the lines below: m_listWidget and m_progressBar only exist once the
    // controls are created.
    createControls();

    m_list = std::make_unique<QtListView>(m_listWidget);
    m_pointer = std::make_unique<QtWidgetPointer>(this);
    // A pointer of its own on the list's viewport lets the drag change the pointer over the rows
    // separately from the window's.
    m_listPointer = std::make_unique<QtWidgetPointer>(m_listWidget->viewport());
    m_progress = std::make_unique<QtProgressBar>(m_progressBar);
    // The first callback enables Stop while the join says it can be stopped; the second signs in
    // at a page and answers whether cookies came back, any Failure being shown and answered with
    // false.
    m_joinReport = std::make_unique<BoxesJoinReport>(
        m_services.boxes, *m_pointer, [this](bool stoppable) { m_stopButton->setEnabled(stoppable); },
        [this](const QString& page) {
            // Passed in the sign-in window, the check's cookies are kept with the sign-in.
            try {
                const Cookies cookies = m_signIn.signIn(page, m_services.signInWindow);
                if (!cookies.empty())
                    m_services.useCookies(cookies);
                // The button label is refreshed whether or not cookies were obtained.
                showSignIn();
                return !cookies.empty();
            } catch (const Failure& failure) {
                m_services.boxes.show(failure.description(), MessageIcon::Exclamation);
                return false;
            }
        });
    // This join always reads the window's list; Update Book builds another JoinRun over a list of
    // its own.
    m_join = std::make_unique<JoinRun>(JoinServices{.list = *m_list,
                                                    .loadingView = m_services.loadingView,
                                                    .events = m_services.events,
                                                    .progress = *m_progress,
                                                    .report = *m_joinReport,
                                                    .booksFolder = m_services.booksFolder});
    // Without a cursor-position service the drag reads the position from QCursor.
    m_drag = std::make_unique<UrlList::ListDrag>(UrlList::ListDrag::Services{
        *m_list, *m_listPointer, *m_pointer,
        m_services.cursorScreenPosition ? m_services.cursorScreenPosition : [] { return QCursor::pos(); },
        m_services.programFolder + QStringLiteral("/drag.ico")});
    // A sign-in of an earlier run holds from the first join on; a kept file that cannot be read is
    // one to forget with Sign Out.
    try {
        if (m_signIn.isSignedIn())
            m_services.useCookies(m_signIn.cookies());
    } catch (const Failure&) {
    }
    // Runs even when the kept cookies could not be read, so the button shows what isSignedIn
    // reports.
    showSignIn();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // Every control is parented to the window, which deletes them with it; only raw pointers are
    // kept.
    m_listWidget = new ListViewWidget(this);
    m_listWidget->setObjectName(QStringLiteral("ListView1"));
    m_listWidget->setGeometry(twipsRect(120, 630, 6855, 2535));
    m_listWidget->setFont(designedFont(9));
    m_listWidget->setToolTip(
        QStringLiteral("Double-click item to remove it. Move bar to right and out of window to reveal full names."));
    connect(m_listWidget, &ListViewWidget::keyDown, this, &Form1::ListView1_KeyDown);
    connect(m_listWidget, &ListViewWidget::doubleClicked, this, &Form1::ListView1_DblClick);
    connect(m_listWidget, &ListViewWidget::mouseDown, this, &Form1::ListView1_MouseDown);
    connect(m_listWidget, &ListViewWidget::itemClicked, this, &Form1::ListView1_ItemClick);
    connect(m_listWidget, &ListViewWidget::mouseMoved, this, &Form1::ListView1_MouseMove);
    connect(m_listWidget, &ListViewWidget::mouseUp, this, &Form1::ListView1_MouseUp);
    connect(m_listWidget, &ListViewWidget::pasteAsked, this,
            [this] { addAddresses(QGuiApplication::clipboard()->mimeData(), m_list->count() + 1); });
    connect(m_listWidget, &ListViewWidget::dropped, this, &Form1::addAddresses);

    // The browser views work unseen below the visible area; these mark their places.
    auto* webBrowser1 = new QWidget(this);
    webBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // At 6090 twips these places start below the window's height of 6075, so they are never seen.
    webBrowser1->setGeometry(twipsRect(3960, 6090, 495, 1215));
    auto* webBrowser2 = new QWidget(this);
    webBrowser2->setObjectName(QStringLiteral("WebBrowser2"));
    webBrowser2->setGeometry(twipsRect(3360, 6090, 495, 1215));

    const QColor arrowColour(0x2f, 0x6f, 0xb5);
    auto* moveUp = new PictureButton(PictureButton::arrow(true, 32, arrowColour), QStringLiteral("Move Up"), this);
    moveUp->setObjectName(QStringLiteral("PushButton4"));
    moveUp->setGeometry(twipsRect(7080, 630, 840, 1200));
    auto* moveDown = new PictureButton(PictureButton::arrow(false, 32, arrowColour), QStringLiteral("Move Down"), this);
    moveDown->setObjectName(QStringLiteral("PushButton5"));
    moveDown->setGeometry(twipsRect(7080, 1950, 840, 1200));

    m_progressBar = new ProgressBarWidget(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(twipsRect(120, 4790, 7800, 405));
    m_progressBar->setTextVisible(false);
    m_progressBar->setAlignment(Qt::AlignCenter);

    // Geometry is given in twips as left, top, width, height; addButton converts it.
    QPushButton* addOne =
        addButton(QStringLiteral("PushButton1"), QStringLiteral("Add One URL"), {120, 3260, 3840, 405});
    QPushButton* loadFile =
        addButton(QStringLiteral("PushButton3"), QStringLiteral("Load URL(s) From Text File"), {4080, 3260, 3840, 405});
    QPushButton* getLinks =
        addButton(QStringLiteral("PushButton6"), QStringLiteral("Get Links Within URL"), {120, 5300, 3120, 405});
    m_startButton = addButton(QStringLiteral("PushButton2"), QStringLiteral("Start Joining"), {120, 4280, 7800, 405});
    QPushButton* help = addButton(QStringLiteral("PushButton7"), QStringLiteral("Help"), {120, 120, 7800, 405});
    QPushButton* clearList =
        addButton(QStringLiteral("PushButton8"), QStringLiteral("Clear List"), {120, 3770, 3840, 405});
    QPushButton* samples =
        addButton(QStringLiteral("PushButton9"), QStringLiteral("Load Sample/Example Sites"), {4080, 3770, 3840, 405});
    m_linkPages = addOption(QStringLiteral("linkPagesOption"), QStringLiteral("Link pages"),
                            QStringLiteral("Links from one joined page to another lead within the joined file"),
                            {3360, 5300, 1520, 405}, QStringLiteral("LinkPages"));
    m_contents = addOption(QStringLiteral("contentsOption"), QStringLiteral("Contents"),
                           QStringLiteral("The joined file starts with a list of its pages"), {4880, 5300, 1520, 405},
                           QStringLiteral("Contents"));
    m_mainOnly = addOption(QStringLiteral("mainOnlyOption"), QStringLiteral("Main only"),
                           QStringLiteral("Take only each page's main content, without its site's navigation, "
                                          "sidebar and footer"),
                           {6400, 5300, 1520, 405}, QStringLiteral("MainOnly"));
    // The second row of options stands in what is left above the browser views' places.
    m_pageStyles = addOption(QStringLiteral("pageStylesOption"), QStringLiteral("Page styles"),
                             QStringLiteral("Each joined page keeps its look: its style sheets and fonts come along"),
                             {3360, 5690, 1520, 345}, QStringLiteral("PageStyles"));

    // Left without text here; showSignIn at the end of the constructor labels it Sign In or Sign
    // Out.
    m_signInButton = addButton(QStringLiteral("signInButton"), QString(), {4880, 5690, 1520, 345});
    m_signInButton->setFont(designedFont(9));
    // The small second-row buttons go back to 9 points after addButton's 11.25.
    QPushButton* loading = addButton(QStringLiteral("loadingButton"), QStringLiteral("Loading\u2026"),
                                     {120, 5690, 1520, 345});
    loading->setFont(designedFont(9));
    loading->setToolTip(QStringLiteral("How many pages load at once from one site, and how long to pause between them"));
    QPushButton* updateBook = addButton(QStringLiteral("updateBookButton"), QStringLiteral("Update Book\u2026"),
                                        {1720, 5690, 1520, 345});
    updateBook->setFont(designedFont(9));
    updateBook->setToolTip(QStringLiteral("Write a joined file again, loading only the pages that changed"));
    m_stopButton = addButton(QStringLiteral("stopButton"), QStringLiteral("Stop"), {6400, 5690, 1520, 345});
    m_stopButton->setFont(designedFont(9));
    m_stopButton->setToolTip(QStringLiteral("End the join at the page it is loading"));
    // Off until a running join or link listing reports that it can be stopped.
    m_stopButton->setEnabled(false);

    // The arrow buttons are not made by addButton, so they get its font and mouse tracking here;
    // the checkboxes are left out of the hand-pointer filter below.
    for (QPushButton* button : {static_cast<QPushButton*>(moveUp), static_cast<QPushButton*>(moveDown)}) {
        button->setFont(designedFont(11.25));
        button->setMouseTracking(true);
    }

    // Every button shows the hand pointer.
    for (QPushButton* button :
         {static_cast<QPushButton*>(moveUp), static_cast<QPushButton*>(moveDown), addOne, loadFile, getLinks,
          m_startButton, help, clearList, samples, loading, updateBook, m_signInButton, m_stopButton})
        button->installEventFilter(this);

    connect(moveUp, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(moveDown, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(addOne, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_startButton, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(loadFile, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(getLinks, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(help, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(clearList, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(samples, &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(m_signInButton, &QPushButton::clicked, this, &Form1::signInClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &Form1::stopClicked);
    connect(loading, &QPushButton::clicked, this, &Form1::loadingClicked);
    connect(updateBook, &QPushButton::clicked, this, &Form1::updateBookClicked);

    // Disabled for the length of a run. The move buttons, Clear List, the samples button and Stop
    // are not here, so the list can still be edited and the run stopped.
    m_idleOnly = {addOne,     loadFile,  getLinks,     m_startButton, help,       m_linkPages,
                  m_contents, m_mainOnly, m_pageStyles, m_signInButton, loading, updateBook};

    // Twenty-one widgets in the order Tab visits them; the loop links each to the next, twenty
    // setTabOrder calls.
    QWidget* tabOrder[] = {m_listWidget,  webBrowser1,  webBrowser2,    moveUp,      moveDown,
                           m_progressBar, addOne,       loadFile,       getLinks,    m_startButton,
                           help,          clearList,    samples,        m_linkPages, m_contents,
                           m_mainOnly,    loading,      updateBook,     m_pageStyles, m_signInButton,
                           m_stopButton};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

QPushButton* Form1::addButton(const QString& name, const QString& text, QRect geometry)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setGeometry(twipsRect(geometry.x(), geometry.y(), geometry.width(), geometry.height()));
    button->setFont(designedFont(11.25));
    button->setMouseTracking(true);
    return button;
}

QCheckBox* Form1::addOption(const QString& name, const QString& text, const QString& explanation, QRect geometry,
                            const QString& key)
{
    auto* option = new QCheckBox(text, this);
    option->setObjectName(name);
    option->setGeometry(twipsRect(geometry.x(), geometry.y(), geometry.width(), geometry.height()));
    option->setToolTip(explanation);
    SettingsStore& settings = m_services.settings;
    // Kept as "1" or "0" under the given key; a missing value reads "0", and only a value of
    // exactly "1" checks the box.
    option->setChecked(settings.value(Product::settingsSection(), key, QStringLiteral("0")) == u'1');
    // Every toggle writes straight to the settings store; the store is held by reference and the
    // key by copy.
    connect(option, &QCheckBox::toggled, this, [&settings, key](bool checked) {
        settings.setValue(Product::settingsSection(), key, checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    return option;
}

JoinOptions Form1::joinOptions() const
{
    // Starts from the defaults the window was given and overrides those the window controls.
    JoinOptions options = m_services.joinOptions;
    options.shaping = {.linkPages = m_linkPages->isChecked(), .contents = m_contents->isChecked()};
    options.mainOnly = m_mainOnly->isChecked();
    options.pageStyles = m_pageStyles->isChecked();
    options.perHost = LoadingDialog::perHost(m_services.settings);
    // The pause is kept in seconds and rounded to milliseconds: 1.5 s gives 1500 ms, 0.0004 s
    // gives 0.
    options.hostWait = std::chrono::milliseconds(qRound64(LoadingDialog::hostWaitSeconds(m_services.settings) * 1000));
    options.robots = LoadingDialog::robots(m_services.settings);
    // Records the four window options the run starts with, in the form keptOptions writes.
    options.startedWith = keptOptions(options);
    return options;
}

QJsonObject Form1::keptOptions(const JoinOptions& options) const
{
    return {{QStringLiteral("linkPages"), options.shaping.linkPages},
            {QStringLiteral("contents"), options.shaping.contents},
            {QStringLiteral("mainOnly"), options.mainOnly},
            {QStringLiteral("pageStyles"), options.pageStyles}};
}

JoinOptions Form1::withKeptOptions(const QJsonObject& kept) const
{
    // A book keeps the options it was joined with: the window's own stand for those it does not name.
    JoinOptions options = joinOptions();
    // toBool returns the fallback when the key is missing or not a boolean: kept {"contents":
    // false} with Contents checked gives no contents, and the other three come from the window.
    // Loading settings always come from the window.
    const auto keptOr = [&kept](const char* name, bool otherwise) {
        return kept.value(QLatin1String(name)).toBool(otherwise);
    };
    options.shaping.linkPages = keptOr("linkPages", options.shaping.linkPages);
    options.shaping.contents = keptOr("contents", options.shaping.contents);
    options.mainOnly = keptOr("mainOnly", options.mainOnly);
    options.pageStyles = keptOr("pageStyles", options.pageStyles);
    options.startedWith = keptOptions(options);
    return options;
}

void Form1::showSignIn()
{
    const bool signedIn = m_signIn.isSignedIn();
    m_signInButton->setText(signedIn ? QStringLiteral("Sign Out") : QStringLiteral("Sign In\u2026"));
    m_signInButton->setToolTip(signedIn ? QStringLiteral("Forget the cookies of the sign-in window")
                                        : QStringLiteral("Sign in to a site in a browser window; the joins then load "
                                                         "its pages as you see them there"));
}

void Form1::signInClicked()
{
    // With nothing selected, the address is asked for.
    const int selected = m_list->indexOf(m_list->selectedItem());
    // Positions start at 1, so a result below 1 leaves the address empty.
    const QString address = selected >= 1 ? m_list->text(selected) : QString();
    toggleSignIn(m_signIn, {m_services.boxes, m_services.input, m_services.signInWindow, m_services.useCookies},
                 address);
    showSignIn();
}

void Form1::Form_Load(StartupServices& startup)
{
    Main::CenterForm(*this);
    Main::ApplySkin(*this, startup.skin, m_services.programFolder);
    startup.checkOnline();
    setWindowTitle(Product::title());
    setWindowIcon(QIcon(QStringLiteral(":/icons/quiltpage.png")));
    const QString handCursor = m_services.programFolder + QStringLiteral("/HAND-M.CUR");
    if (Main::FileExists(handCursor))
        m_pointer->loadMouseIcon(handCursor);
    Main::VisitHomePage(startup.drawOneToHundred, startup.openPage, m_services.programFolder);
    startup.splash.SplashShow();
    // The column header and width are set on load, not in createControls.
    m_listWidget->setHeaderLabels({QStringLiteral("URL(s)")});
    m_listWidget->setColumnWidth(0, Main::toPixels(6500));
}

void Form1::PushButton1_Click()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton1_Click"), m_services.boxes);
    UrlSources::addOneAddress(*m_list, m_services.input, guard);
}

void Form1::PushButton2_Click()
{
    namespace Step = Steps::Join;
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton2_Click"), m_services.boxes);
    // An empty list only shows a message; a cancelled output dialog, with an empty path, ends the
    // handler without joining.
    if (!guard.holds(Step::TestListHoldsItems, [&] { return m_list->count() > 0; })) {
        guard.run(Step::SayNoFiles, [&] { m_services.boxes.show(QStringLiteral("No files added.")); });
        return;
    }
    const OutputChoice output = askForOutput(m_services.fileDialog, guard);
    if (guard.endsHandler(Step::EndWithoutFile, [&] { return output.path.isEmpty(); }))
        return;
    JoinOptions options = joinOptions();
    // The same pages into the same file, left unfinished: those it joined need not load again.
    const std::optional<BookCache::Run> last = BookCache(output.path, m_services.booksFolder).lastRun();
    // Compared with == below, so the same addresses in the same order, duplicates included, are
    // needed for the offer to go on.
    QStringList listed;
    for (int i = 1; i <= m_list->count(); ++i)
        listed.append(m_list->text(i));
    // The question is only asked when an unfinished run into this file had exactly these
    // addresses; a no keeps a full join.
    if (last && !last->finished && last->addresses == listed &&
        m_services.boxes.ask(QStringLiteral("The last join of these pages into %1 did not finish. Go on from where "
                                            "it stopped, loading only the pages it had not joined?")
                                 .arg(QFileInfo(output.path).fileName())))
        options.reuse = JoinOptions::Reuse::Stopped;
    joinInto(*m_join, guard, output.path, output.kind, options);
}

// The writer is made for each run and gets the contents flag apart from the shaping options;
// serveWindow lets the writer yield to the event queue while it works.
void Form1::joinInto(JoinRun& join, StepGuard& guard, const QString& path, OutputKind kind, const JoinOptions& options)
{
    const std::unique_ptr<OutputWriter> writer =
        makeWriter(kind, {.printer = m_services.printer,
                          .paper = m_services.paper,
                          .contents = options.shaping.contents,
                          .fallbackLanguage = QLocale::system().bcp47Name(),
                          .serveWindow = [this] { m_services.events.yield(); }});
    // Locals are destroyed in reverse order: m_runningJoin is cleared first, then the idle-only
    // controls come back, then the writer goes, also when the run throws.
    const auto ended = idleOnlyWaiting();
    m_runningJoin = &join;
    const auto over = qScopeGuard([this] { m_runningJoin = nullptr; });
    join.run(guard, path, *writer, options);
}

void Form1::loadingClicked()
{
    // Built for each click, so it reads the current settings.
    LoadingDialog dialog(m_services.settings, m_services.boxes, m_services.booksFolder, this);
    m_services.showDialog(dialog);
}

void Form1::updateBookClicked()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("updateBookClicked"), m_services.boxes);
    FileDialog& dialog = m_services.fileDialog;
    // A cancelled open dialog leaves the name empty and the handler returns.
    dialog.setFileName(QString());
    dialog.setDialogTitle(QStringLiteral("Update Book"));
    dialog.setFilter(QStringLiteral("Joined files (*.html, *.htm, *.pdf, *.epub)|*.html;*.htm;*.pdf;*.epub|"
                                    "All files (*.*)|*.*|"));
    dialog.setFlags(FileDialog::ExplorerStyle | FileDialog::LongNames);
    dialog.showOpen();
    const QString path = dialog.fileName();
    if (path.isEmpty())
        return;
    const std::optional<BookCache::Run> last = BookCache(path, m_services.booksFolder).lastRun();
    if (!last || last->addresses.isEmpty()) {
        m_services.boxes.show(QStringLiteral("The pages of %1 are not kept here: it was joined on another computer or "
                                             "as another user, or its pages were forgotten. Join them again to "
                                             "write it anew.")
                                  .arg(QFileInfo(path).fileName()),
                              MessageIcon::Exclamation);
        return;
    }
    // Unchanged reuse, with the options the book was joined with where it kept them.
    JoinOptions options = withKeptOptions(last->options);
    options.reuse = JoinOptions::Reuse::Unchanged;
    // The recorded addresses go into a list of their own and a separate JoinRun, so the window's
    // list is left as it is.
    StringListItems pages(last->addresses);
    JoinRun update(JoinServices{.list = pages,
                                .loadingView = m_services.loadingView,
                                .events = m_services.events,
                                .progress = *m_progress,
                                .report = *m_joinReport,
                                .booksFolder = m_services.booksFolder});
    // A path whose kind outputKindOf cannot tell falls back to HTML.
    joinInto(update, guard, path, outputKindOf(path, int(OutputKind::Html)), options);
}

void Form1::offerToResume()
{
    // Offered only with an empty list and no join running, so nothing the user has set up is
    // replaced.
    if (m_list->count() > 0 || (m_runningJoin && m_runningJoin->isRunning()))
        return;
    std::optional<BookCache::Run> last = BookCache::lastUnfinished(m_services.booksFolder);
    if (!last || last->addresses.isEmpty() || last->output.isEmpty())
        return;
    const bool resume = m_services.boxes.ask(
        QStringLiteral("The join of %1 pages into %2 did not finish. Go on with it now, loading only the pages it "
                       "had not joined?")
            .arg(last->addresses.size())
            .arg(QFileInfo(last->output).fileName()));
    BookCache book(last->output, m_services.booksFolder);
    if (!resume) {
        // Not offered again; Start Joining still offers it for the same pages and file.
        try {
            BookCache::Run declined = *last;
            declined.offered = true;
            // A Failure writing the mark is ignored: the offer then comes again next time.
            book.setRun(declined);
        } catch (const Failure&) {
        }
        return;
    }
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("offerToResume"), m_services.boxes);
    // The addresses go into the window's list because m_join reads its pages from there.
    for (const QString& address : std::as_const(last->addresses))
        m_list->add(address);
    JoinOptions options = withKeptOptions(last->options);
    options.reuse = JoinOptions::Reuse::Stopped;
    joinInto(*m_join, guard, last->output, outputKindOf(last->output, int(OutputKind::Html)), options);
}

Form1::IdleOnlyWaiting Form1::idleOnlyWaiting()
{
    // What would open a box of its own under a run's waits (stalling the run until it closes), or
    // change what the run was started with, waits for its end; editing the list does not.
    for (QWidget* control : std::as_const(m_idleOnly))
        control->setEnabled(false);
    // The lambda turns the same controls back on; callers keep the result for the length of the
    // run.
    return IdleOnlyWaiting([this] {
        for (QWidget* control : std::as_const(m_idleOnly))
            control->setEnabled(true);
    });
}

void Form1::stopClicked()
{
    // One button serves both kinds of run: the flag ends a link listing, which polls it through
    // stopRequested, and a running join is stopped directly.
    m_listingStopped = true;
    if (m_runningJoin)
        m_runningJoin->stop();
}

void Form1::addAddresses(const QMimeData* dropped, int position)
{
    if (!dropped)
        return;
    try {
        // Dropped URLs take precedence over text. Any Failure from reading them comes before the
        // first insert.
        const QStringList addresses =
            dropped->hasUrls() ? addressesDropped(dropped->urls()) : addressesInText(dropped->text());
        for (const QString& address : addresses)
            m_list->insert(position++, address);
    } catch (const Failure& failure) {
        m_services.boxes.show(failure.description());
    }
}

void Form1::PushButton3_Click()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton3_Click"), m_services.boxes);
    UrlSources::importListFiles(*m_list, m_services.fileDialog, *m_pointer, m_services.boxes, guard);
}

void Form1::PushButton6_Click()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton6_Click"), m_services.boxes);
    // A loading view is made for each listing and gets the load options of the current join
    // options.
    const std::unique_ptr<LoadingView> view = m_services.loadingView();
    const JoinOptions options = joinOptions();
    view->setLoadOptions(options.loadOptions());
    // Cleared before the listing so a Stop pressed earlier does not end it.
    m_listingStopped = false;
    const auto ended = idleOnlyWaiting();
    UrlSources::addLinksWithin({.list = *m_list,
                                .input = m_services.input,
                                .boxes = m_services.boxes,
                                .pointer = *m_pointer,
                                .view = *view,
                                .events = m_services.events,
                                .progress = *m_progress,
                                .stoppable = [this](bool may) { m_stopButton->setEnabled(may); },
                                .stopRequested = [this] { return m_listingStopped; }},
                               options.pageTimeout, guard);
}

void Form1::PushButton7_Click()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton7_Click"), m_services.boxes);
    UrlSources::showHelpNote(m_services.boxes, guard);
}

void Form1::PushButton8_Click()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton8_Click"), m_services.boxes);
    UrlList::clear(*m_list, guard);
}

void Form1::PushButton9_Click()
{
    StepGuard guard = ErrorReport::guardFor(QStringLiteral("PushButton9_Click"), m_services.boxes);
    UrlSources::loadSampleSites(*m_list, m_services.programFolder, guard);
}

// The move buttons call straight into UrlList, with no StepGuard.
void Form1::PushButton4_Click()
{
    UrlList::moveUp(*m_list);
}

void Form1::PushButton5_Click()
{
    UrlList::moveDown(*m_list);
}

void Form1::ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    // The modifiers are ignored; only the key code decides whether the selection is removed.
    UrlList::removeSelectedOnKey(*m_list, keyCode);
}

void Form1::ListView1_DblClick()
{
    UrlList::removeSelected(*m_list);
}

// The mouse events are passed on to the drag in the order they arrive.
void Form1::ListView1_MouseDown()
{
    m_drag->mouseDown();
}

void Form1::ListView1_ItemClick()
{
    m_drag->itemClick();
}

void Form1::ListView1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint point)
{
    m_drag->mouseMove(point);
}

void Form1::ListView1_MouseUp()
{
    m_drag->mouseUp();
}

void Form1::PushButton_MouseMove()
{
    // Shows the custom pointer, the hand when one was loaded, unless the pointer shows the window
    // is busy.
    showPointerUnlessBusy(*m_pointer, MousePointer::Custom);
}

void Form1::Form_MouseMove()
{
    showPointerUnlessBusy(*m_pointer, MousePointer::Default);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // Moves over controls without a handler of their own reach the window too; only the bare
    // surface resets the pointer.
    if (!childAt(event->position().toPoint()))
        Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // Every mouse move over a filtered button sets the pointer; the event is not consumed and goes
    // on to the button.
    if (event->type() == QEvent::MouseMove)
        PushButton_MouseMove();
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Closing is never refused, also during a run.
    event->accept();
    Form_Unload();
}

// Without an endProgram service closing the window ends nothing else.
void Form1::Form_Unload()
{
    // The program ends here, also in the middle of a run.
    if (m_services.endProgram)
        m_services.endProgram();
}
