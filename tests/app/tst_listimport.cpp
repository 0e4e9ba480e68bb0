/*
 * Tests the list import behind PushButton3: a scripted file dialog answers with nothing, one full
 * path, or a folder followed by NUL-separated file names, and the lines read are appended to the
 * URL list after what it already holds. Each test builds a fresh Harness, scripts the dialog's
 * answers before the click, then checks the list items, the message boxes shown and the window's
 * mouse pointer. The last two tests call UrlSources::chosenFilePath and UrlSources::dialogParts
 * directly, the helpers that turn a dialog answer into file paths.
 */
#include "form1harness.h"
#include "guard/errorreport.h"
#include "platform/pointer.h"
#include "platform/qt/qtwidgetpointer.h"
#include "sources/listimport.h"
#include "support/files.h"
#include "support/texts.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class ListImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogIsSetUp();
    void cancelAddsNothing();
    void oneFileIsReadByItsFullPath();
    void severalFilesFollowEachOther();
    void missingFileAmongSeveral();
    void folderInsteadOfAFileIsReportedAndTheRestRead();
    void chosenFilePath_data();
    void chosenFilePath();
    void dialogParts_data();
    void dialogParts();
};

void ListImportTest::dialogIsSetUp()
{
    Harness h;
    // A file name left from an earlier use must not reach the dialog; the shown fileName is
    // expected to be empty.
    h.dialog.setFileName(u"left over"_s);
    // std::nullopt is how the scripted dialog answers as if the user cancelled.
    h.dialog.answers = {std::nullopt};
    h.button("PushButton3")->click();
    QCOMPARE(h.dialog.shown.size(), 1);
    const ScriptedFileDialog::Shown& shown = h.dialog.shown.first();
    QVERIFY(!shown.save);
    QCOMPARE(shown.fileName, QString());
    QCOMPARE(shown.flags, 0x280201);
    QCOMPARE(shown.title, u"Load List(s) - Hold Ctrl to select multiple list files"_s);
    QCOMPARE(shown.filter, u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"_s);
}

void ListImportTest::cancelAddsNothing()
{
    Harness h;
    h.fill({u"kept"_s});
    h.dialog.answers = {std::nullopt};
    h.button("PushButton3")->click();
    QCOMPARE(h.items(), QStringList{u"kept"_s});
    QVERIFY(h.boxes.shown.isEmpty());
    // Even when nothing is read, the window pointer is expected back at Default.
    QCOMPARE(h.form->windowPointer().mousePointer(), int(MousePointer::Default));
}

void ListImportTest::oneFileIsReadByItsFullPath()
{
    Harness h;
    const QString path = h.programFolder.filePath(u"list.txt"_s);
    writeFile(path, "http://a/\r\nhttp://b/\r\n");
    h.fill({u"first"_s});
    h.dialog.answers = {path};
    h.button("PushButton3")->click();
    QCOMPARE(h.items(), texts({"first", "http://a/", "http://b/"}));
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.form->windowPointer().mousePointer(), int(MousePointer::Default));
}

void ListImportTest::severalFilesFollowEachOther()
{
    Harness h;
    writeFile(h.programFolder.filePath(u"one.txt"_s), "1a\n1b");
    // A lone CR also ends a line, and "1a\n1b" without a final break still yields 1b, so four
    // items come from the two files.
    writeFile(h.programFolder.filePath(u"two.txt"_s), "2a\r2b\r");
    // A multi-select answer: the folder, then each name, separated by NUL characters; two comes
    // before one here and the files are read in that order.
    h.dialog.answers = {h.programFolder.path() + u'\0' + u"two.txt"_s + u'\0' + u"one.txt"_s};
    h.button("PushButton3")->click();
    QCOMPARE(h.items(), texts({"2a", "2b", "1a", "1b"}));
}

void ListImportTest::missingFileAmongSeveral()
{
    Harness h;
    writeFile(h.programFolder.filePath(u"one.txt"_s), "1a\n");
    writeFile(h.programFolder.filePath(u"three.txt"_s), "3a");
    QList<int> pointerWhileShown;
    // Records the window pointer while each message box is up, so the test shows it is Busy during
    // the import and not only before or after.
    h.boxes.whileShown = [&](const ScriptedMessageBoxes::Shown&) {
        pointerWhileShown.append(h.form->windowPointer().mousePointer());
    };
    h.dialog.answers = {h.programFolder.path() + u'\0' + u"one.txt"_s + u'\0' + u"gone.txt"_s + u'\0' + u"three.txt"_s};
    h.button("PushButton3")->click();
    QCOMPARE(h.items(), texts({"1a", "", "3a"}));
    // gone.txt gives the only message box, and the files after it are still read.
    QCOMPARE(h.boxes.texts(), QStringList{u"File not found"_s});
    QCOMPARE(h.boxes.shown.first().icon, MessageIcon::None);
    QCOMPARE(h.boxes.shown.first().caption, u"Quiltpage"_s);
    QCOMPARE(pointerWhileShown, QList<int>{MousePointer::Busy});
    QCOMPARE(h.form->windowPointer().mousePointer(), int(MousePointer::Default));
}

void ListImportTest::folderInsteadOfAFileIsReportedAndTheRestRead()
{
    Harness h;
    // A directory with a list file's name, so it cannot be told apart from a file by its name
    // alone.
    QVERIFY(QDir(h.programFolder.path()).mkdir(u"folder.txt"_s));
    writeFile(h.programFolder.filePath(u"after.txt"_s), "after");
    h.fill({u"kept"_s});
    h.dialog.answers = {h.programFolder.path() + u'\0' + u"folder.txt"_s + u'\0' + u"after.txt"_s};
    h.button("PushButton3")->click();
    // A folder is no file: "File not found", and the next file is still read.
    QCOMPARE(h.items(), texts({"kept", "after"}));
    QCOMPARE(h.boxes.texts(), QStringList{u"File not found"_s});
}

void ListImportTest::chosenFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addRow("a folder") << u"/home/ann/lists"_s << u"a.txt"_s << u"/home/ann/lists/a.txt"_s;
    // No slash is doubled when the folder already ends in one: "/" and "a.txt" give "/a.txt".
    QTest::addRow("the root folder") << u"/"_s << u"a.txt"_s << u"/a.txt"_s;
    QTest::addRow("a drive's root") << u"C:/"_s << u"a.txt"_s << u"C:/a.txt"_s;
    // The leading pair of slashes in a network path is kept as it is.
    QTest::addRow("a network folder keeps its leading pair")
        << u"//server/share"_s << u"a.txt"_s << u"//server/share/a.txt"_s;
}

void ListImportTest::chosenFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(UrlSources::chosenFilePath(folder, name), expected);
}

void ListImportTest::dialogParts_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("expected");
    // An empty answer, as on cancel, gives an empty list, not a list holding one empty string.
    QTest::addRow("cancelled") << QString() << QStringList{};
    QTest::addRow("one file") << u"/tmp/a.txt"_s << QStringList{u"/tmp/a.txt"_s};
    // NUL separates the folder from each chosen name; a single full path comes back as a
    // one-element list.
    QTest::addRow("several") << (u"/tmp"_s + u'\0' + u"a.txt"_s + u'\0' + u"b.txt"_s)
                             << texts({"/tmp", "a.txt", "b.txt"});
}

void ListImportTest::dialogParts()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, expected);
    QCOMPARE(UrlSources::dialogParts(fileName), expected);
}

QTEST_MAIN(ListImportTest)
#include "tst_listimport.moc"
