#pragma once

#include "app/form1.h"
#include "app/splash.h"
#include "platform/qt/listviewwidget.h"
#include "platform/qt/qtlistview.h"
#include "support/fakebrowser.h"
#include "support/recorders.h"
#include "support/scriptedboxes.h"
#include "support/scriptedfiledialog.h"

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// The real main window with scripted boxes and dialogs and fake browser views.
struct Harness
{
    ScriptedMessageBoxes boxes;
    ScriptedInputBoxes input;
    ScriptedFileDialog dialog;
    FakeLoadingViews loading;
    ScriptedEventQueue events;
    QTemporaryDir programFolder;
    QPoint cursor{100, 330}; // a screen height at which a drag scrolls nothing
    int endings = 0;
    KeptSignIn::Window signInWindow; // the sign-in window's cookies, when the person closes it
    MemorySettings settings;
    RecordingSkin skin;
    QStringList startupSteps; // the online check, the draws and the pages opened
    int draw = 1;
    Splash splash{settings, events, programFolder.path()};
    StartupServices startup{.skin = skin,
                            .splash = splash,
                            .checkOnline = [this] { startupSteps.append(QStringLiteral("online check")); },
                            .drawOneToHundred =
                                [this] {
                                    startupSteps.append(QStringLiteral("draw"));
                                    return draw;
                                },
                            .openPage = [this](const QString& address) { startupSteps.append(address); }};
    std::unique_ptr<Form1> form;

    // A window whose settings store holds these values from an earlier start.
    explicit Harness(const QHash<QString, QString>& storedSettings = {})
    {
        settings.values = storedSettings;
        form = std::make_unique<Form1>(
            Form1Services{.boxes = boxes,
                          .input = input,
                          .fileDialog = dialog,
                          .loadingView = loading.factory(),
                          .printer = loading.printerFactory(),
                          .events = events,
                          .settings = settings,
                          .endProgram = [this] { ++endings; },
                          .programFolder = programFolder.path(),
                          .cursorScreenPosition = [this] { return cursor; },
                          .signInWindow = [this](const QString& address,
                                                 const QString& profile) { return signInWindow(address, profile); },
                          .showDialog = [this](QDialog& shown) { return showDialog(shown); }});
        form->Form_Load(startup);
    }

    // The window's own dialogs (Loading…): cancelled unless a test says otherwise.
    std::function<int(QDialog&)> showDialog = [](QDialog&) { return int(QDialog::Rejected); };

    QStringList items() const
    {
        QStringList result;
        for (int i = 1; i <= form->urlList().count(); ++i)
            result.append(form->urlList().text(i));
        return result;
    }
    void fill(const QStringList& texts)
    {
        for (const QString& text : texts)
            form->urlList().add(text);
    }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QString::fromLatin1(name)); }
    ListViewWidget* listWidget() const { return form->findChild<ListViewWidget*>(QStringLiteral("ListView1")); }
};
