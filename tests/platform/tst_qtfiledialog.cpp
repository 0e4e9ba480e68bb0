/*
 * Drives a real QFileDialog through QtFileDialog and reads back what QtFileDialog reports. A
 * zero-delay timer fires once the dialog's modal loop is running. It finds the shown dialog, types
 * a name into its name field and accepts. One case checks that the typed name of a file that does
 * not exist comes back from an open dialog. The other checks that the save dialog reports the name
 * as typed and the chosen filter's position.
 */
#include "platform/qt/qtfiledialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class QtFileDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedNameOfAMissingFileComesBack();
    void theSaveDialogTellsTheChosenType();
};

void QtFileDialogTest::typedNameOfAMissingFileComesBack()
{
    QTemporaryDir folder;
    QtFileDialog dialog;
    // Multiple selection is on, yet a single typed name of a missing file must still come back as
    // the file name.
    dialog.setFlags(FileDialog::AllowMultipleSelection);
    dialog.setFilter(u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"_s);
    // The typed name is taken in this folder, as the expected full path shows.
    dialog.setFileName(folder.path() + u"/"_s);
    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        shown->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(u"missing.txt"_s);
        // Accept is queued so that it runs from the dialog's own event loop after the text is set,
        // not inside this timer call.
        QMetaObject::invokeMethod(shown, "accept", Qt::QueuedConnection);
    });
    // Should the dialog refuse the name (in a box of its own) and stay, the test does not hang.
    QTimer::singleShot(2000, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && (qobject_cast<QMessageBox*>(window) || qobject_cast<QFileDialog*>(window)))
                window->close();
        }
    });
    dialog.showOpen();
    // The name comes back in native separators.
    QCOMPARE(dialog.fileName(), QDir::toNativeSeparators(folder.filePath(u"missing.txt"_s)));
}

void QtFileDialogTest::theSaveDialogTellsTheChosenType()
{
    QTemporaryDir folder;
    QtFileDialog dialog;
    dialog.setFilter(u"HTML (*.html)|*.html|PDF (*.pdf)|*.pdf|"_s);
    dialog.setFileName(folder.path() + u"/"_s);
    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        // The first pair of the filter is the one selected when the dialog opens.
        QCOMPARE(shown->selectedNameFilter(), u"HTML (*.html)"_s);
        shown->selectNameFilter(u"PDF (*.pdf)"_s);
        shown->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(u"book"_s);
        QMetaObject::invokeMethod(shown, "accept", Qt::QueuedConnection);
    });
    dialog.showSave();
    // The name as typed: the type adds no extension.
    QCOMPARE(dialog.fileName(), QDir::toNativeSeparators(folder.filePath(u"book"_s)));
    // The index counts from 1: PDF, the second pair, is 2.
    QCOMPARE(dialog.filterIndex(), 2);
}

QTEST_MAIN(QtFileDialogTest)
#include "tst_qtfiledialog.moc"
