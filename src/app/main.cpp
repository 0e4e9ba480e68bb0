#include "app/form1.h"
#include "app/mainmodule.h"
#include "app/splash.h"
#include "console/checkonline.h"
#include "platform/chromium/chromiumbrowser.h"
#include "platform/chromium/chromiumprinter.h"
#include "platform/chromium/chromiumview.h"
#include "platform/chromium/signinwindow.h"
#include "platform/failure.h"
#include "platform/paper.h"
#include "platform/qt/qteventqueue.h"
#include "platform/qt/qtfiledialog.h"
#include "platform/qt/qtinputboxes.h"
#include "platform/qt/qtmessageboxes.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/qt/qtskincontrol.h"
#include "platform/termination.h"
#include "product/product.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Product::title());
    QApplication::setOrganizationName(Product::settingsOrganization());
    QApplication::setApplicationVersion(QStringLiteral(QUILTPAGE_VERSION));
    const QString programFolder = QCoreApplication::applicationDirPath();

    ChromiumBrowser::removeStaleProfiles();
    const auto browser = std::make_shared<ChromiumBrowser>();
    // A logout or a shutdown ends the program as closing its window does.
    Termination::install([&browser] { browser->shutdown(); });

    QtMessageBoxes boxes;
    QtInputBoxes input;
    QtFileDialog fileDialog;
    QtEventQueue events;
    QtSettingsStore settings;
    QtSkinControl skin;
    Form1 form(Form1Services{.boxes = boxes,
                             .input = input,
                             .fileDialog = fileDialog,
                             .loadingView = [&browser] { return std::make_unique<ChromiumView>(browser); },
                             .printer = [&browser] { return std::make_unique<ChromiumPrinter>(browser); },
                             .paper = localePaper(),
                             .events = events,
                             .settings = settings,
                             .endProgram =
                                 [] {
                                     // Closing the window ends the program at once, even inside a run's wait; the
                                     // browser and its profile go with it, and so does a file half written.
                                     Termination::endNow(EXIT_SUCCESS);
                                 },
                             .programFolder = programFolder,
                             .cursorScreenPosition = {},
                             .signInWindow = SignInWindow::opener(events),
                             .useCookies = [&browser](const Cookies& cookies) { browser->setCookies(cookies); }});
    boxes.setParent(&form);
    input.setParent(&form);
    fileDialog.setParent(&form);

    Splash splash(settings, events, programFolder);
    StartupServices startup{.skin = skin,
                            .splash = splash,
                            .checkOnline = [&] { Main::CheckOnline(boxes, events); },
                            .drawOneToHundred = Main::drawOneToHundred,
                            .openPage = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); }};
    try {
        form.Form_Load(startup);
    } catch (const Failure& failure) {
        // Start-up has no guard of its own: a failing step ends the program, with a word why.
        boxes.show(QStringLiteral("Quiltpage could not start.\r\n") + failure.description(), MessageIcon::Exclamation,
                   QString());
        return EXIT_FAILURE;
    }
    form.show();
    // Once the window shows: a join that the last session left unfinished is offered to go on.
    QTimer::singleShot(0, &form, &Form1::offerToResume);
    return QApplication::exec();
}
