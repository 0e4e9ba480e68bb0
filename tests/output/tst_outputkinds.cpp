/*
 * Checks outputKindOf, which picks the output kind from a file name's extension and falls back to
 * the kind passed in as an int when the name has no extension or one that matches no kind. Each
 * data row gives a name, the chosen kind and the kind expected.
 */
#include "output/outputkinds.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Which kind of file a name asks for.
class OutputKindsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theNameDecidesElseTheChosenType_data();
    void theNameDecidesElseTheChosenType();
};

void OutputKindsTest::theNameDecidesElseTheChosenType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<OutputKind>("chosen");
    QTest::addColumn<OutputKind>("kind");
    QTest::addRow("no extension: the type chosen") << u"/a/joined"_s << OutputKind::Pdf << OutputKind::Pdf;
    // Upper-case .PDF still beats the chosen Html, so the extension is matched without regard to
    // case.
    QTest::addRow("an extension of another type") << u"/a/joined.PDF"_s << OutputKind::Html << OutputKind::Pdf;
    QTest::addRow("an EPUB named so") << u"/a/book.epub"_s << OutputKind::Pdf << OutputKind::Epub;
    // The short .htm counts as Html as well as any longer form.
    QTest::addRow("an old HTML extension") << u"/a/page.htm"_s << OutputKind::Epub << OutputKind::Html;
    QTest::addRow("an extension of no type") << u"/a/page.txt"_s << OutputKind::Epub << OutputKind::Epub;
}

void OutputKindsTest::theNameDecidesElseTheChosenType()
{
    QFETCH(QString, name);
    QFETCH(OutputKind, chosen);
    QFETCH(OutputKind, kind);
    // The chosen kind is passed as an int, so the enum is cast on the way in.
    QCOMPARE(outputKindOf(name, int(chosen)), kind);
}

QTEST_GUILESS_MAIN(OutputKindsTest)
#include "tst_outputkinds.moc"
