#pragma once

#include "join/bookcache.h"
#include "join/joinrun.h"
#include "output/pdfprinting.h"
#include "platform/paper.h"
#include "signin/keptsignin.h"

#include "output/outputkinds.h"

#include <QDialog>
#include <QJsonObject>
#include <QScopeGuard>
#include <QWidget>

#include <functional>
#include <memory>

class EventQueue;
class FileDialog;
class InputBoxes;
class ListViewWidget;
class MessageBoxes;
class ProgressBarWidget;
class QCheckBox;
class QMimeData;
class QPushButton;
class QtListView;
class QtProgressBar;
class QtWidgetPointer;
class SettingsStore;
class SkinControl;
class Splash;
class BoxesJoinReport;
namespace UrlList {
class ListDrag;
}

// What the main window works with besides its own controls.
struct Form1Services
{
    MessageBoxes& boxes;
    InputBoxes& input;
    FileDialog& fileDialog;
    LoadingViewFactory loadingView; // WebBrowser2, and the views that load ahead of it
    PrinterFactory printer;         // prints a join into a PDF
    Paper paper = Paper::A4;        // of a PDF
    EventQueue& events;
    SettingsStore& settings; // remembers the join's options
    // Ends the process at once; called when the window closes.
    std::function<void()> endProgram = {};
    // The folder whose optional files (drag.ico and others) change the program's look.
    QString programFolder = {};
    std::function<QPoint()> cursorScreenPosition = {};
    JoinOptions joinOptions = {};
    // The sign-in window, the browser that takes its cookies, and where they are kept.
    KeptSignIn::Window signInWindow = {};
    std::function<void(const Cookies&)> useCookies = {};
    QString signInFolder = KeptSignIn::defaultFolder();
    // Where the joins keep their pages, to resume and update their files.
    QString booksFolder = BookCache::defaultRoot();
    // Shows one of the window's own dialogs, modal; its result.
    std::function<int(QDialog&)> showDialog = [](QDialog& dialog) { return dialog.exec(); };
};

// What the start-up sequence works with.
struct StartupServices
{
    SkinControl& skin;
    Splash& splash;
    std::function<void()> checkOnline;
    std::function<int()> drawOneToHundred; // for the occasional visit of the maker's home page
    std::function<void(const QString& address)> openPage;
};

// The main window: the URL list, the buttons that fill, reorder and clear it, and the join.
// Each handler hands its work to the subsystem that owns it.
class Form1 final : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence, before the window is first shown: centring, skin, online check,
    // caption, icon, hand pointer, the occasional home-page visit, the splash, the list's column.
    void Form_Load(StartupServices& startup);

    void PushButton1_Click(); // Add One URL
    void PushButton2_Click(); // Start Joining
    void PushButton3_Click(); // Load URL(s) From Text File
    void PushButton6_Click(); // Get Links Within URL
    void PushButton7_Click(); // Help
    void PushButton8_Click(); // Clear List
    void PushButton9_Click(); // Load Sample/Example Sites

    // Sign In… / Sign Out: the joins load their pages with the cookies of a window the person signed
    // in in, until they are forgotten.
    void signInClicked();
    // Stop: ends the join at the page it is loading, or the listing of a site's pages; enabled while
    // pages load.
    void stopClicked();
    // Loading…: how politely pages load from each site, and the pages kept to resume and update.
    void loadingClicked();
    // Update Book…: a file a join wrote, written again from its pages, loading only those whose
    // sites say they changed.
    void updateBookClicked();
    // Once shown: a join that did not finish (the window was closed, the program ended) is offered
    // to go on where it stopped.
    void offerToResume();
    // Ctrl+V, Paste and drops: the addresses of links, list files, sitemaps, feeds or text, inserted
    // at position (1 to count + 1) in their order.
    void addAddresses(const QMimeData* dropped, int position);

    void PushButton4_Click(); // Move Up
    void PushButton5_Click(); // Move Down

    void ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void ListView1_DblClick();
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    void ListView1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPoint point);
    void ListView1_MouseUp();

    // Mouse moves over the buttons that have an action, and over the bare window surface.
    void PushButton_MouseMove();
    void Form_MouseMove();

    QtListView& urlList() { return *m_list; }
    QtWidgetPointer& windowPointer() { return *m_pointer; }
    QtWidgetPointer& listPointer() { return *m_listPointer; }
    QtProgressBar& progress() { return *m_progress; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void Form_Unload();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    QPushButton* addButton(const QString& name, const QString& text, QRect twipsGeometry);
    QCheckBox* addOption(const QString& name, const QString& text, const QString& explanation, QRect twipsGeometry,
                         const QString& key);
    // The join's options as the window shows them.
    JoinOptions joinOptions() const;
    // Those options as a run keeps them with its book, and back.
    QJsonObject keptOptions(const JoinOptions& options) const;
    JoinOptions withKeptOptions(const QJsonObject& kept) const;
    // Joins the pages of the run's list into the file, with the controls that wait for its end
    // disabled meanwhile.
    void joinInto(JoinRun& join, StepGuard& guard, const QString& path, OutputKind kind, const JoinOptions& options);
    // Disables the controls that wait for a run's end, until the guard it gives goes.
    using IdleOnlyWaiting = QScopeGuard<std::function<void()>>;
    [[nodiscard]] IdleOnlyWaiting idleOnlyWaiting();
    void showSignIn();

    Form1Services m_services;
    ListViewWidget* m_listWidget = nullptr;
    ProgressBarWidget* m_progressBar = nullptr;
    QCheckBox* m_linkPages = nullptr;
    QCheckBox* m_contents = nullptr;
    QCheckBox* m_mainOnly = nullptr;
    QCheckBox* m_pageStyles = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QList<QWidget*> m_idleOnly; // disabled while a join runs or a site's pages are listed
    bool m_listingStopped = false;
    KeptSignIn m_signIn;
    std::unique_ptr<QtListView> m_list;
    std::unique_ptr<QtWidgetPointer> m_pointer;
    std::unique_ptr<QtWidgetPointer> m_listPointer;
    std::unique_ptr<QtProgressBar> m_progress;
    std::unique_ptr<BoxesJoinReport> m_joinReport;
    std::unique_ptr<JoinRun> m_join;
    JoinRun* m_runningJoin = nullptr; // the list's, or a book's being updated
    std::unique_ptr<UrlList::ListDrag> m_drag;
};
