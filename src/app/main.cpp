#include "app/form1.h"
#include "platform/chromium/chromiumbrowser.h"
#include "platform/chromium/chromiumview.h"
#include "platform/qt/qteventqueue.h"
#include "platform/qt/qtfiledialog.h"
#include "platform/qt/qtinputboxes.h"
#include "platform/qt/qtmessageboxes.h"
#include "product/product.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Product::title());
    QApplication::setOrganizationName(Product::settingsOrganization());
    QApplication::setApplicationVersion(QStringLiteral(QUILTPAGE_VERSION));
    const QString programFolder = QCoreApplication::applicationDirPath();

    ChromiumBrowser::removeStaleProfiles();
    ChromiumBrowser browser(ChromiumBrowser::Options{});
    ChromiumView composedView(browser, ChromiumViewRole::Composed);
    ChromiumView loadingView(browser, ChromiumViewRole::Loading);

    QtMessageBoxes boxes;
    QtInputBoxes input;
    QtFileDialog fileDialog;
    QtEventQueue events;
    Form1 form(Form1Services{.boxes = boxes,
                             .input = input,
                             .fileDialog = fileDialog,
                             .composedView = composedView,
                             .loadingView = loadingView,
                             .events = events,
                             .endProgram =
                                 [&browser] {
                                     // Closing the window ends the program at once, even inside a
                                     // run's wait; the browser and its profile go with it.
                                     browser.shutdown();
                                     std::fflush(nullptr);
                                     std::_Exit(EXIT_SUCCESS);
                                 },
                             .programFolder = programFolder,
                             .cursorScreenPosition = {}});
    boxes.setParent(&form);
    input.setParent(&form);
    fileDialog.setParent(&form);

    form.Form_Load();
    form.show();
    return QApplication::exec();
}
