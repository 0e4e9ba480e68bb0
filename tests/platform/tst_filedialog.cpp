/*
 * Checks how FileDialog::filterEntries turns a bar-separated filter of description and pattern
 * pairs into name-filter entries, one entry per pair. Each table row gives a filter and the
 * entries expected from it.
 */
#include "platform/filedialog.h"

#include <QTest>

class FileDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterEntries_data();
    void filterEntries();
};

void FileDialogTest::filterEntries_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("list files") << QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|")
                                << QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")};
    QTest::addRow("saved page") << QStringLiteral("HTML (*.html)|*.html|")
                                << QStringList{QStringLiteral("HTML (*.html)")};
    // A description with no parenthesised pattern gets one appended, with the pattern's semicolons
    // turned into spaces. A pattern of *.* becomes * wherever it appears, as the rows show.
    QTest::addRow("description without its pattern")
        << QStringLiteral("Pages|*.htm;*.html|") << QStringList{QStringLiteral("Pages (*.htm *.html)")};
    QTest::addRow("no closing bar") << QStringLiteral("HTML (*.html)|*.html")
                                    << QStringList{QStringLiteral("HTML (*.html)")};
    QTest::addRow("every file") << QStringLiteral("Everything|*.*|") << QStringList{QStringLiteral("Everything (*)")};
    QTest::addRow("empty") << QString() << QStringList{};
}

void FileDialogTest::filterEntries()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(FileDialog::filterEntries(filter), expected);
}

QTEST_GUILESS_MAIN(FileDialogTest)
#include "tst_filedialog.moc"
