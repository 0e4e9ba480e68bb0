/*
 * Builds small PDFs with qpdf shaped like the parts a browser prints, merges them with
 * PdfBook::merge into one byte buffer, and reads that buffer back with qpdf to check the book.
 * PrintedPart writes one part to a file. The merged() helper writes each part into the test's
 * temporary folder, fills in its path, collects the bytes merge hands to its callback and parses
 * them into a Book. Book then answers which sheet a jump reaches and which titles an outline chain
 * holds, so the tests can check the outline, names, links, structure tree and page numbers.
 */
#include "output/pdfbook.h"
#include "platform/failure.h"

#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

using namespace Qt::StringLiterals;
using Object = QPDFObjectHandle;

namespace {

// A PDF as the browser prints a part: sheets that each say their number, names to jump to, an
// outline, links and a structure tree.
struct PrintedPart
{
    // Each sheet becomes its own page; its index from 0 is what names and StructParents refer to.
    int sheets = 1;
    QString language = {};
    // name -> the sheet (from 0) it leads to
    std::map<std::string, int> names = {};
    // title -> the name it jumps to
    std::vector<std::pair<std::string, std::string>> outline = {};
    // The name the first sheet's one link jumps to (none when empty).
    std::string link = {};
    // When set, each sheet carries StructParents equal to its index and a structure tree is
    // written; when cleared, the part has neither.
    bool tagged = true;

    // Pages are made first because the names and the link refer to the page objects held in made.
    void write(const QString& path) const
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        std::vector<Object> made;
        for (int i = 0; i < sheets; ++i) {
            Object sheet = pdf.makeIndirectObject(Object::parse("<< /Type /Page /MediaBox [0 0 300 400] >>"));
            sheet.replaceKey("/Contents", Object::newStream(&pdf, "BT ET\n"));
            if (tagged)
                sheet.replaceKey("/StructParents", Object::newInteger(i));
            pages.addPage(QPDFPageObjectHelper(sheet), false);
            // The handle kept is the last page as the document lists it, so made.at(sheet) below
            // refers to the page the file holds.
            made.push_back(pdf.getAllPages().back());
        }
        Object root = pdf.getRoot();
        if (!language.isEmpty())
            root.replaceKey("/Lang", Object::newUnicodeString(language.toStdString()));
        Object dests = Object::newDictionary();
        for (const auto& [name, sheet] : names) {
            Object jump = Object::newArray();
            // made.at throws std::out_of_range for an index at or past sheets, so every name must
            // lead to an existing sheet.
            jump.appendItem(made.at(size_t(sheet)));
            // An /XYZ jump with left 0, top 400 (the MediaBox's top) and zoom 0 opens at the
            // sheet's top-left corner.
            for (const char* item : {"/XYZ", "0", "400", "0"})
                jump.appendItem(Object::parse(item));
            dests.replaceKey("/" + name, jump);
        }
        // Dests is written even when names is empty, as an empty dictionary.
        root.replaceKey("/Dests", pdf.makeIndirectObject(dests));
        if (!outline.empty()) {
            Object outlines = pdf.makeIndirectObject(Object::parse("<< /Type /Outlines >>"));
            // previous starts uninitialized, so the first item becomes /First and each later one
            // is chained by /Next from the one before it.
            Object previous;
            for (const auto& [title, name] : outline) {
                Object item = pdf.makeIndirectObject(Object::newDictionary());
                item.replaceKey("/Title", Object::newUnicodeString(title));
                item.replaceKey("/Dest", Object::newName("/" + name));
                item.replaceKey("/Parent", outlines);
                if (previous.isInitialized())
                    previous.replaceKey("/Next", item);
                else
                    outlines.replaceKey("/First", item);
                previous = item;
            }
            // After the loop previous holds the last item.
            outlines.replaceKey("/Last", previous);
            root.replaceKey("/Outlines", outlines);
        }
        if (!link.empty()) {
            Object annotation = pdf.makeIndirectObject(
                Object::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 100 >>"));
            // The link jumps by name rather than by array, so a name renamed while merging must
            // reach it too, which partsBecomeOneBook checks.
            annotation.replaceKey("/Dest", Object::newName("/" + link));
            Object annotations = Object::newArray();
            annotations.appendItem(annotation);
            made.front().replaceKey("/Annots", annotations);
        }
        if (tagged) {
            Object document = pdf.makeIndirectObject(Object::parse("<< /Type /StructElem /S /Document >>"));
            Object nums = Object::newArray();
            // Each sheet i adds the pair i and an empty array to the parent tree, matching its
            // StructParents; for two sheets Nums is [0 [] 1 []] and ParentTreeNextKey is 2.
            for (int i = 0; i < sheets; ++i) {
                nums.appendItem(Object::newInteger(i));
                nums.appendItem(Object::newArray());
            }
            Object tree = pdf.makeIndirectObject(Object::parse("<< /Type /StructTreeRoot >>"));
            tree.replaceKey("/K", document);
            tree.replaceKey("/ParentTree", Object::parse("<< >>"));
            tree.getKey("/ParentTree").replaceKey("/Nums", nums);
            tree.replaceKey("/ParentTreeNextKey", Object::newInteger(sheets));
            // The document element and the tree point at each other: /K down, /P up.
            document.replaceKey("/P", tree);
            root.replaceKey("/StructTreeRoot", tree);
        }
        QPDFWriter writer(pdf, path.toLocal8Bit().constData());
        writer.write();
    }
};

// The book merged from the parts, read back.
struct Book
{
    // A QPDF cannot be copied, so holding it through a shared pointer lets merged() return a Book
    // by value.
    std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
    // The merged book as merge handed it over, appended piece by piece.
    QByteArray bytes;
    PdfBook::Merged merged;

    Object root() const { return pdf->getRoot(); }
    std::vector<QPDFPageObjectHelper> sheets() const { return QPDFPageDocumentHelper(*pdf).getAllPages(); }
    // Which sheet (from 0) a jump leads to, -1 when none.
    int sheetOf(Object jump) const
    {
        // A named jump is first looked up in the book's /Dests; an array jump is used as it is.
        if (jump.isName())
            jump = root().getKey("/Dests").getKey(jump.getName());
        const auto all = sheets();
        // Compares the first array item, the page reference, by object and generation number with
        // each sheet; a name missing from Dests yields no array, so the loop never runs and -1
        // comes back.
        for (size_t i = 0; jump.isArray() && i < all.size(); ++i)
            if (all.at(i).getObjectHandle().getObjGen() == jump.getArrayItem(0).getObjGen())
                return int(i);
        return -1;
    }
    QStringList titles(Object item) const
    {
        QStringList found;
        // Follows /Next until the key is absent and the result is no dictionary, so titles of an
        // absent item is an empty list.
        for (; item.isDictionary(); item = item.getKey("/Next"))
            found.append(QString::fromStdString(item.getKey("/Title").getUTF8Value()));
        return found;
    }
};

// Writes the printed parts as part-0.pdf, part-1.pdf and so on, keeping each Part given except its
// path, then merges them in that order. The folder is shared by the class's tests, so a later call
// overwrites an earlier call's files.
Book merged(const QList<std::pair<PrintedPart, PdfBook::Part>>& parts, const PdfBook::Options& options,
            const QTemporaryDir& folder)
{
    QList<PdfBook::Part> written;
    for (const auto& [printed, part] : parts) {
        PdfBook::Part named = part;
        named.path = folder.filePath(u"part-%1.pdf"_s.arg(written.size()));
        printed.write(named.path);
        written.append(named);
    }
    Book book;
    // merge may hand its output in several pieces, and the callback appends each one; qpdf then
    // parses the whole buffer under the description "book".
    book.merged = PdfBook::merge(written, options, [&book](QByteArrayView data) { book.bytes += data; });
    book.pdf->processMemoryFile("book", book.bytes.constData(), size_t(book.bytes.size()));
    return book;
}

} // namespace

// Parts printed one by one, put together as one book.
class PdfBookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partsBecomeOneBook();
    void aLongBookStaysTagged();
    void aPartThatCannotBeReadFails();

private:
    // One temporary folder for every test in this class; it is removed with its files when the
    // test object goes.
    QTemporaryDir m_folder;
};

void PdfBookTest::partsBecomeOneBook()
{
    PrintedPart first{.sheets = 2,
                      .language = u"de"_s,
                      .names = {{"intro", 0}, {"shared", 1}},
                      .outline = {{"Einleitung", "intro"}},
                      .link = "shared"};
    // The second part stood in for the first's "intro" (its links to it lead there) and has a
    // "shared" of its own.
    PrintedPart second{.sheets = 1, .language = u"fr"_s, .names = {{"intro", 0}, {"shared", 0}}, .link = "shared"};
    // A Part is given as path (filled in by merged), title, and a list of names. Because the
    // second part lists intro, the checks below expect its own intro to be dropped rather than
    // renamed.
    const Book book = merged({{first, {{}, u"Erster Teil"_s, {}}},
                              {second, {{}, u"Deuxième partie"_s, {u"intro"_s}}}},
                             {.title = u"Das Buch"_s}, m_folder);
    // Two sheets from the first part and one from the second.
    QCOMPARE(book.merged.sheets, 3);
    QVERIFY(book.merged.tagged);
    QCOMPARE(book.sheets().size(), size_t(3));

    // One outline: each part under its title, leading to its first sheet, its own outline under it.
    Object outline = book.root().getKey("/Outlines");
    QCOMPARE(book.titles(outline.getKey("/First")), QStringList({u"Erster Teil"_s, u"Deuxième partie"_s}));
    Object firstEntry = outline.getKey("/First");
    QCOMPARE(book.sheetOf(firstEntry.getKey("/Dest")), 0);
    // The second part's entry leads to sheet 2, its first sheet, because the first part takes
    // sheets 0 and 1.
    QCOMPARE(book.sheetOf(firstEntry.getKey("/Next").getKey("/Dest")), 2);
    // The first part's own outline hangs under its entry as children.
    QCOMPARE(book.titles(firstEntry.getKey("/First")), QStringList{u"Einleitung"_s});
    QCOMPARE(book.sheetOf(firstEntry.getKey("/First").getKey("/Dest")), 0);

    // Names: the stand-in gave way; the name both parts hold is renamed in the later, its link with it.
    Object dests = book.root().getKey("/Dests");
    QCOMPARE(book.sheetOf(Object::newName("/intro")), 0);
    QCOMPARE(book.sheetOf(Object::newName("/shared")), 1);
    // The later part's shared is expected under shared~2 and still leads to its own sheet, which
    // is 2 in the book.
    QCOMPARE(book.sheetOf(Object::newName("/shared~2")), 2);
    QVERIFY(!dests.hasKey("/intro~2"));
    const auto linkOf = [&](size_t sheet) {
        return book.sheets().at(sheet).getObjectHandle().getKey("/Annots").getArrayItem(0).getKey("/Dest").getName();
    };
    QCOMPARE(linkOf(0), std::string("/shared"));
    // Sheet 0's link still says shared; sheet 2's, from the second part, follows the rename.
    QCOMPARE(linkOf(2), std::string("/shared~2"));

    // One structure tree: each part's document a part of the one, their keys moved past each other's.
    Object tree = book.root().getKey("/StructTreeRoot");
    Object document = tree.getKey("/K");
    QCOMPARE(document.getKey("/S").getName(), std::string("/Document"));
    // The one Document element has two kids, one per part, each with the role /Part.
    QCOMPARE(document.getKey("/K").getArrayNItems(), 2);
    QCOMPARE(document.getKey("/K").getArrayItem(1).getKey("/S").getName(), std::string("/Part"));
    // The second part's sheet had StructParents 0; here it is 2, moved past the first part's keys
    // 0 and 1, so the next free key is 3.
    QCOMPARE(book.sheets().at(2).getObjectHandle().getKey("/StructParents").getIntValue(), 2);
    QCOMPARE(tree.getKey("/ParentTreeNextKey").getIntValue(), 3);
    // /Marked is expected true even though the parts were written without MarkInfo.
    QVERIFY(book.root().getKey("/MarkInfo").getKey("/Marked").getBoolValue());

    // The title given, the first part's language, labels 1 to n, and the numbers at the foot, written
    // with a point whatever the locale.
    QCOMPARE(book.pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), std::string("Das Buch"));
    QCOMPARE(book.root().getKey("/Lang").getUTF8Value(), std::string("de"));
    // One label range from sheet 0 in decimal style, so the labels run 1, 2, 3.
    QCOMPARE(book.root().getKey("/PageLabels").unparse(), std::string("<< /Nums [ 0 << /S /D >> ] >>"));
    Object contents = book.sheets().at(2).getObjectHandle().getKey("/Contents");
    // The page number is expected as the last item of the sheet's Contents array, a stream after
    // the part's own, read here with its filters decoded.
    const auto numbered = contents.getArrayItem(contents.getArrayNItems() - 1).getStreamData(qpdf_dl_generalized);
    const std::string lastSheet(reinterpret_cast<const char*>(numbered->getBuffer()), numbered->getSize());
    // The size 9.000000 with a point, not a comma, shows the number is written the same in any
    // locale; "(3) Tj" is the third sheet's number.
    QVERIFY2(lastSheet.find("/QuiltpageNumber 9.000000 Tf") != std::string::npos, lastSheet.c_str());
    QVERIFY2(lastSheet.find("(3) Tj") != std::string::npos, lastSheet.c_str());
    // qpdf raised no warning while parsing the merged bytes.
    QVERIFY(!book.pdf->anyWarnings());
}

void PdfBookTest::aLongBookStaysTagged()
{
    // Two parts of 400 sheets each, with page numbers turned off in the options below.
    const PrintedPart longPart{.sheets = 400};
    const Book book = merged({{longPart, {{}, u"One"_s, {}}}, {longPart, {{}, u"Two"_s, {}}}},
                             {.title = u"Long"_s, .pageNumbers = false}, m_folder);
    QCOMPARE(book.merged.sheets, 800);
    QVERIFY(book.merged.tagged);
    Object tree = book.root().getKey("/StructTreeRoot");
    // Each of the 800 sheets adds a key and an array to Nums, 1600 items in all.
    QCOMPARE(tree.getKey("/ParentTree").getKey("/Nums").getArrayNItems(), 2 * 800);
    // The keys run on across both parts, from 0 to 799, with no gap or restart.
    QCOMPARE(book.sheets().back().getObjectHandle().getKey("/StructParents").getIntValue(), 799);
    QVERIFY(!book.sheets().front().getObjectHandle().getKey("/Contents").isArray()); // no number added
    QVERIFY(!book.pdf->anyWarnings()); // every object where the table says
}

void PdfBookTest::aPartThatCannotBeReadFails()
{
    QFile broken(m_folder.filePath(u"broken.pdf"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a PDF");
    broken.close();
    try {
        // merge must throw Failure for a file that is no PDF; QFAIL is reached only if it returns.
        PdfBook::merge({{broken.fileName(), u"Broken"_s, {}}}, {}, [](QByteArrayView) {});
        QFAIL("a part that is no PDF was taken");
    } catch (const Failure& failure) {
        // Only the prefix is checked; the rest of the description varies with the cause.
        QVERIFY2(failure.description().startsWith(u"The printed pages could not be put together: "_s),
                 qPrintable(failure.description()));
    }
}

QTEST_GUILESS_MAIN(PdfBookTest)
#include "tst_pdfbook.moc"
