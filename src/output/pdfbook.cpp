#include "output/pdfbook.h"

#include "platform/failure.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QScopeGuard>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace PdfBook {

namespace {

using Object = QPDFObjectHandle;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The items of an outline level, from its first.
std::vector<Object> siblings(Object item)
{
    std::vector<Object> items;
    std::set<QPDFObjGen> seen; // a malformed outline may loop
    while (item.isDictionary() && seen.insert(item.getObjGen()).second) {
        items.push_back(item);
        item = item.getKey("/Next");
    }
    return items;
}

// Links each item to the next at one level under parent, and gives that level to the parent.
void chain(Object parent, const std::vector<Object>& items, int count)
{
    for (size_t i = 0; i < items.size(); ++i) {
        Object item = items.at(i);
        item.replaceKey("/Parent", parent);
        item.removeKey("/Prev");
        item.removeKey("/Next");
        if (i > 0)
            item.replaceKey("/Prev", items.at(i - 1));
        if (i + 1 < items.size())
            item.replaceKey("/Next", items.at(i + 1));
    }
    if (items.empty())
        return;
    parent.replaceKey("/First", items.front());
    parent.replaceKey("/Last", items.back());
    parent.replaceKey("/Count", Object::newInteger(count));
}

// The names of a part's jumps that it renamed, in its links and outline.
void renameJumps(Object object, const std::map<std::string, std::string>& renamed, std::set<QPDFObjGen>& seen)
{
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
        return;
    if (object.isDictionary()) {
        for (const char* key : {"/Dest", "/D"}) {
            Object dest = object.getKey(key);
            if (dest.isName() && renamed.count(dest.getName()))
                object.replaceKey(key, Object::newName(renamed.at(dest.getName())));
        }
        for (const char* key : {"/A", "/First", "/Next"}) {
            if (object.hasKey(key))
                renameJumps(object.getKey(key), renamed, seen);
        }
    }
}

// The number at the foot of a sheet, as an artifact (not part of the text a screen reader reads),
// in a font every PDF viewer has.
void number(QPDF& pdf, QPDFPageObjectHelper page, int number, Object font)
{
    Object resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = Object::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    Object fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) {
        fonts = Object::newDictionary();
        resources.replaceKey("/Font", fonts);
    }
    fonts.replaceKey("/QuiltpageNumber", font);
    Object box = page.getMediaBox();
    const double left = box.getArrayItem(0).getNumericValue();
    const double right = box.getArrayItem(2).getNumericValue();
    const double bottom = box.getArrayItem(1).getNumericValue();
    const std::string text = std::to_string(number);
    constexpr double size = 9;
    constexpr double digitWidth = 0.556 * size; // Helvetica's
    const double x = (left + right) / 2 - digitWidth * double(text.size()) / 2;
    const double y = bottom + 20;
    // The sheet's own drawing keeps its state to itself.
    page.addPageContents(Object::newStream(&pdf, "q\n"), true);
    // PDF writes its numbers with a point, whatever the locale's decimal sign.
    const auto written = [](double value) { return QByteArray::number(value, 'f', 6).toStdString(); };
    page.addPageContents(Object::newStream(&pdf, "Q\n/Artifact <</Type /Pagination>> BDC q BT /QuiltpageNumber " +
                                                     written(size) + " Tf 0.3 g " + written(x) + " " + written(y) +
                                                     " Td (" + text + ") Tj ET Q EMC\n"),
                         false);
}

class Merge
{
public:
    Merge(const Options& options, bool tagged) : m_options(options), m_tagged(tagged)
    {
        m_out.emptyPDF();
        m_outline = m_out.makeIndirectObject(Object::parse("<< /Type /Outlines >>"));
        m_structure = m_out.makeIndirectObject(Object::parse("<< /Type /StructTreeRoot >>"));
        m_document = m_out.makeIndirectObject(Object::parse("<< /Type /StructElem /S /Document >>"));
        m_font = m_out.makeIndirectObject(
            Object::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    }

    void add(const Part& part)
    {
        const QByteArray path = QFile::encodeName(part.path);
        // Each part's file is open while it is read, and opened again only for what the writing
        // needs of it: a long book does not hold a file open for each of its pages.
        auto source = std::make_shared<ClosedFileInputSource>(path.constData());
        source->stayOpen(true);
        const auto closing = qScopeGuard([&source] { source->stayOpen(false); });
        // Kept from the start: what is copied from it refers to it until the PDF is written.
        QPDF* pdf = m_parts.emplace_back(std::make_unique<QPDF>()).get();
        pdf->processInputSource(source);
        Object root = pdf->getRoot();
        if (m_parts.size() == 1 && root.getKey("/Lang").isString())
            m_language = Object::newUnicodeString(root.getKey("/Lang").getUTF8Value());

        // The sheets, their names of structure moved past those of the parts before.
        QPDFPageDocumentHelper pages(m_out);
        const size_t firstSheet = m_sheets.size();
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            pages.addPage(page, false);
            Object copied = m_out.getAllPages().back();
            m_copiedSheets[page.getObjectHandle().getObjGen()] = copied;
            moveStructParent(copied, "/StructParents");
            Object annotations = copied.getKey("/Annots");
            for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i)
                moveStructParent(annotations.getArrayItem(i), "/StructParent");
            m_sheets.push_back(copied);
        }

        // The names: its own, renamed where an earlier part has them; its stand-ins give way.
        std::map<std::string, std::string> renamed;
        const std::set<std::string> standIns = [&] {
            std::set<std::string> names;
            for (const QString& name : part.standIns)
                names.insert("/" + utf8(name));
            return names;
        }();
        Object dests = root.getKey("/Dests");
        if (dests.isDictionary()) {
            for (const std::string& name : dests.getKeys()) {
                if (standIns.count(name))
                    continue;
                std::string own = name;
                for (int n = 2; m_dests.hasKey(own); ++n)
                    own = name + "~" + std::to_string(n);
                if (own != name)
                    renamed[name] = own;
                m_dests.replaceKey(own, copiedJump(dests.getKey(name)));
            }
        }

        // Its outline entry, its own outline under it.
        Object entry = m_out.makeIndirectObject(Object::newDictionary());
        entry.replaceKey("/Title", Object::newUnicodeString(utf8(part.title)));
        if (m_sheets.size() > firstSheet) {
            Object dest = Object::newArray();
            dest.appendItem(m_sheets.at(firstSheet));
            dest.appendItem(Object::newName("/Fit"));
            entry.replaceKey("/Dest", dest);
        }
        Object outline = root.getKey("/Outlines");
        if (outline.isDictionary()) {
            const std::vector<Object> items = outlineItems(outline.getKey("/First"));
            chain(entry, items, -int(items.size()));
        }
        m_entries.push_back(entry);

        if (!renamed.empty()) {
            std::set<QPDFObjGen> seen;
            for (size_t i = firstSheet; i < m_sheets.size(); ++i) {
                Object annotations = m_sheets.at(i).getKey("/Annots");
                for (int a = 0; annotations.isArray() && a < annotations.getArrayNItems(); ++a)
                    renameJumps(annotations.getArrayItem(a), renamed, seen);
            }
            renameJumps(entry.getKey("/First"), renamed, seen);
        }

        if (m_tagged)
            addStructure(root.getKey("/StructTreeRoot"));
        m_copiedSheets.clear();
    }

    void write(const std::function<void(QByteArrayView)>& write)
    {
        Object root = m_out.getRoot();
        chain(m_outline, m_entries, int(m_entries.size()));
        if (!m_entries.empty())
            root.replaceKey("/Outlines", m_outline);
        root.replaceKey("/Dests", m_out.makeIndirectObject(m_dests));
        root.replaceKey("/PageLabels", Object::parse("<< /Nums [0 << /S /D >>] >>"));
        if (m_structureKids.getArrayNItems() > 0) {
            m_document.replaceKey("/P", m_structure);
            m_document.replaceKey("/K", m_structureKids);
            m_structure.replaceKey("/K", m_document);
            m_structure.replaceKey("/ParentTree", m_out.makeIndirectObject(Object::newDictionary()));
            m_structure.getKey("/ParentTree").replaceKey("/Nums", m_parentTree);
            m_structure.replaceKey("/ParentTreeNextKey", Object::newInteger(m_structOffset));
            if (m_roleMap.getKeys().size() > 0)
                m_structure.replaceKey("/RoleMap", m_roleMap);
            root.replaceKey("/StructTreeRoot", m_structure);
            root.replaceKey("/MarkInfo", Object::parse("<< /Type /MarkInfo /Marked true >>"));
        }
        if (m_language.isInitialized())
            root.replaceKey("/Lang", m_language);
        root.replaceKey("/ViewerPreferences", Object::parse("<< /Type /ViewerPreferences /DisplayDocTitle true >>"));
        root.replaceKey("/PageMode", Object::newName("/UseOutlines"));
        Object info = m_out.makeIndirectObject(Object::newDictionary());
        info.replaceKey("/Title", Object::newUnicodeString(utf8(m_options.title)));
        info.replaceKey("/Creator", Object::newUnicodeString("Quiltpage"));
        m_out.getTrailer().replaceKey("/Info", info);
        if (m_options.pageNumbers) {
            for (size_t i = 0; i < m_sheets.size(); ++i)
                number(m_out, QPDFPageObjectHelper(m_sheets.at(i)), int(i) + 1, m_font);
        }

        QPDFWriter writer(m_out);
        Pl_Function out("quiltpage output", nullptr, [&write](const unsigned char* data, size_t size) {
            write(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
        });
        writer.setOutputPipeline(&out);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    }

private:
    // Where a jump of the part leads (a name, or a place on one of its sheets), in the PDF being
    // made.
    Object copiedJump(Object jump)
    {
        if (!jump.isArray())
            return jump.isName() || jump.isString() ? Object::parse(jump.unparse()) : Object::newNull();
        Object array = Object::newArray();
        for (Object item : jump.aitems()) {
            const auto sheet = item.isIndirect() ? m_copiedSheets.find(item.getObjGen()) : m_copiedSheets.end();
            array.appendItem(sheet != m_copiedSheets.end() ? sheet->second
                             : item.isIndirect()           ? Object::newNull()
                                                           : Object::parse(item.unparse()));
        }
        return array;
    }

    // The items of the part's outline from this one on, made anew with their titles, their jumps
    // and the items under them. They are not copied: an item may lead to the part's structure, and
    // from there to all the part.
    std::vector<Object> outlineItems(Object first)
    {
        std::vector<Object> items;
        for (Object item : siblings(first)) {
            Object made = m_out.makeIndirectObject(Object::newDictionary());
            made.replaceKey("/Title", Object::newUnicodeString(item.getKey("/Title").isString()
                                                                   ? item.getKey("/Title").getUTF8Value()
                                                                   : std::string()));
            Object jump = item.getKey("/Dest");
            if (jump.isNull() && item.getKey("/A").isDictionary())
                jump = item.getKey("/A").getKey("/D");
            if (!jump.isNull())
                made.replaceKey("/Dest", copiedJump(jump));
            const std::vector<Object> under = outlineItems(item.getKey("/First"));
            chain(made, under, -int(under.size()));
            items.push_back(made);
        }
        return items;
    }

    void moveStructParent(Object object, const char* key)
    {
        if (object.isDictionary() && object.getKey(key).isInteger())
            object.replaceKey(key, Object::newInteger(object.getKey(key).getIntValue() + m_structOffset));
    }

    // The part's structure tree after those of the parts before it, its keys into the parent tree
    // moved past theirs as its sheets' were.
    void addStructure(Object tree)
    {
        long long next = 0;
        // A structure tree is an object of its own (the catalog refers to it).
        if (tree.isDictionary() && tree.isIndirect()) {
            // Copied whole, once, as each element leads to all the tree.
            Object copiedTree = m_out.copyForeignObject(tree);
            Object kids = copiedTree.getKey("/K");
            std::vector<Object> elements;
            if (kids.isArray())
                elements = kids.getArrayAsVector();
            else if (kids.isDictionary())
                elements.push_back(kids);
            // Each part's document is a part of the one document.
            for (Object element : elements) {
                if (element.isDictionary()) {
                    element.replaceKey("/P", m_document);
                    if (element.getKey("/S").isName() && element.getKey("/S").getName() == "/Document")
                        element.replaceKey("/S", Object::newName("/Part"));
                }
                m_structureKids.appendItem(element);
            }
            Object parents = copiedTree.getKey("/ParentTree");
            if (parents.isDictionary()) {
                for (const auto& [key, value] : QPDFNumberTreeObjectHelper(parents, m_out)) {
                    m_parentTree.appendItem(Object::newInteger(key + m_structOffset));
                    m_parentTree.appendItem(value);
                    next = std::max(next, key + 1);
                }
            }
            if (copiedTree.getKey("/ParentTreeNextKey").isInteger())
                next = std::max(next, copiedTree.getKey("/ParentTreeNextKey").getIntValue());
            Object roles = copiedTree.getKey("/RoleMap");
            if (roles.isDictionary()) {
                for (const std::string& role : roles.getKeys())
                    m_roleMap.replaceKey(role, roles.getKey(role));
            }
        }
        m_structOffset += next;
    }

    Options m_options;
    bool m_tagged;
    std::vector<std::unique_ptr<QPDF>> m_parts; // read from as the PDF is written, and outlive it
    QPDF m_out;
    std::vector<Object> m_sheets;
    std::map<QPDFObjGen, Object> m_copiedSheets; // the sheets of the part being added, by their own
    std::vector<Object> m_entries;
    Object m_outline;
    Object m_dests = Object::newDictionary();
    Object m_structure;
    Object m_document; // the one element at the root of the structure
    Object m_structureKids = Object::newArray();
    Object m_parentTree = Object::newArray();
    Object m_roleMap = Object::newDictionary();
    Object m_font;
    Object m_language;
    long long m_structOffset = 0; // the parts' keys into the parent tree so far
};

} // namespace

Merged merge(const QList<Part>& parts, const Options& options, const std::function<void(QByteArrayView)>& write)
{
    try {
        // The sheets first: only a book of few enough keeps its tags.
        qsizetype sheets = 0;
        for (const Part& part : parts) {
            QPDF pdf;
            pdf.processInputSource(std::make_shared<ClosedFileInputSource>(QFile::encodeName(part.path).constData()));
            sheets += qsizetype(pdf.getAllPages().size());
        }
        const bool tagged = sheets <= MostTaggedSheets;
        Merge merge(options, tagged);
        for (const Part& part : parts) {
            merge.add(part);
            if (options.meanwhile)
                options.meanwhile();
        }
        merge.write(write);
        return {sheets, tagged};
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& error) {
        throw Failure(
            Failure::BrowserFailure,
            QStringLiteral("The printed pages could not be put together: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace PdfBook
