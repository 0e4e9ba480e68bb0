#include "output/pdfbook.h"

#include "platform/failure.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace PdfBook {

namespace {

using Object = QPDFObjectHandle;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

std::string reference(int number)
{
    return std::to_string(number) + " 0 R";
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

// The number at the foot of a sheet, as an artifact (not part of the text a screen reader reads),
// in a font every PDF viewer has.
void number(QPDF& pdf, QPDFPageObjectHelper page, qsizetype number, Object font)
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

// A PDF file written an object at a time, as each is made: the objects are numbered as they are
// reserved, and the cross-reference table at the end tells where each stands.
class ObjectFile
{
public:
    explicit ObjectFile(const std::function<void(QByteArrayView)>& write) : m_write(write)
    {
        put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    }

    int reserve()
    {
        m_offsets.push_back(-1);
        return int(m_offsets.size());
    }
    void object(int number, const std::string& body) { put(begun(number) + body + "\nendobj\n"); }
    void stream(int number, const std::string& dictionary, const Buffer& data)
    {
        put(begun(number) + dictionary + "\nstream\n");
        put(std::string_view(reinterpret_cast<const char*>(data.getBuffer()), data.getSize()));
        put("\nendstream\nendobj\n");
    }
    void finish(int root, int info)
    {
        const qint64 table = m_offset;
        put("xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n");
        for (const qint64 offset : m_offsets)
            put(QByteArray::number(offset).rightJustified(10, '0').toStdString() + " 00000 n \n");
        put("trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) + " /Root " + reference(root) +
            " /Info " + reference(info) + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
        flush();
    }

private:
    std::string begun(int number)
    {
        m_offsets.at(size_t(number - 1)) = m_offset;
        return std::to_string(number) + " 0 obj\n";
    }
    // Handed over a megabyte at a time: a book is some hundred thousand small objects.
    void put(std::string_view text)
    {
        m_pending.append(text);
        m_offset += qint64(text.size());
        if (m_pending.size() >= 1 << 20)
            flush();
    }
    void flush()
    {
        m_write(QByteArrayView(m_pending.data(), qsizetype(m_pending.size())));
        m_pending.clear();
    }

    const std::function<void(QByteArrayView)>& m_write;
    std::vector<qint64> m_offsets; // of each object, from number 1
    qint64 m_offset = 0;
    std::string m_pending;
};

// What the book's own objects gather of its parts as they are written.
struct Gathered
{
    // An outline item, as the items under it are written.
    struct Level
    {
        int number = 0;
        int first = 0, last = 0, count = 0;
    };
    struct Entry
    {
        Level level;
        std::string title;
        int firstSheet = 0; // none
    };
    std::vector<int> sheets;
    std::vector<Entry> entries;       // the outline's, one a part
    std::map<std::string, int> dests; // name -> its jump
    std::vector<int> structure;       // the parts' top elements
    std::vector<std::pair<long long, int>> parentTree;
    std::map<std::string, std::string> roles;
    std::string language;
    long long structOffset = 0; // the parts' keys into the parent tree so far
};

// An outline item: its title, its parent, the items beside it (0: none), those under it (shown
// closed), and where it leads (a jump as written; empty: nowhere).
std::string outlineItem(const std::string& title, int parent, int previous, int next, const Gathered::Level& under,
                        const std::string& jump)
{
    std::string item = "<< /Title " + Object::newUnicodeString(title).unparse() + " /Parent " + reference(parent);
    if (previous)
        item += " /Prev " + reference(previous);
    if (next)
        item += " /Next " + reference(next);
    if (under.first)
        item += " /First " + reference(under.first) + " /Last " + reference(under.last) + " /Count " +
                std::to_string(-under.count);
    if (!jump.empty())
        item += " /Dest " + jump;
    return item + " >>";
}

// One part's objects, written to the book: each that its sheets, names, outline and structure lead
// to, once, under a number of the book. Its page tree gives way to the book's, its structure tree's
// root to the book's document element, whose part its own document becomes; the keys of its sheets
// and links into the parent tree move past those of the parts before, and the jumps to names it
// renamed follow them.
class PartWriter
{
public:
    PartWriter(QPDF& pdf, ObjectFile& file, Gathered& book, int pages, int document)
        : m_pdf(pdf), m_file(file), m_book(book)
    {
        Object root = pdf.getRoot();
        // The page tree's nodes: a page's parent is one of them.
        std::vector<Object> nodes{root.getKey("/Pages")};
        while (!nodes.empty()) {
            Object node = nodes.back();
            nodes.pop_back();
            if (!node.isDictionary() || !node.isIndirect() || m_mapped.count(node.getObjGen()))
                continue;
            m_mapped[node.getObjGen()] = pages;
            for (Object kid : node.getKey("/Kids").aitems())
                if (kid.getKey("/Type").isNameAndEquals("/Pages"))
                    nodes.push_back(kid);
        }
        m_structureRoot = root.getKey("/StructTreeRoot");
        if (m_structureRoot.isIndirect())
            m_mapped[m_structureRoot.getObjGen()] = document;
    }

    // The sheets' numbers in the book, in order.
    std::vector<int> sheets(const std::vector<QPDFPageObjectHelper>& pages)
    {
        std::vector<int> numbers;
        for (const QPDFPageObjectHelper& page : pages)
            numbers.push_back(numberOf(page.getObjectHandle()));
        return numbers;
    }

    // Its names (but its stand-ins) among the book's, renamed where an earlier part has them.
    void names(const std::set<std::string>& standIns)
    {
        Object dests = m_pdf.getRoot().getKey("/Dests");
        if (!dests.isDictionary())
            return;
        for (const std::string& name : dests.getKeys()) {
            if (standIns.count(name))
                continue;
            std::string own = name;
            for (int n = 2; m_book.dests.count(own); ++n)
                own = name + "~" + std::to_string(n);
            if (own != name)
                m_renamed[name] = own;
            const int jump = m_file.reserve();
            m_file.object(jump, text(dests.getKey(name)));
            m_book.dests[own] = jump;
        }
    }

    // Its outline, under its entry.
    void outline(Gathered::Level& entry)
    {
        Object outline = m_pdf.getRoot().getKey("/Outlines");
        if (outline.isDictionary())
            outlineItems(outline.getKey("/First"), entry);
    }

    // Its structure: its top elements, its keys into the parent tree, its roles.
    void structure()
    {
        if (!m_structureRoot.isDictionary())
            return;
        Object kids = m_structureRoot.getKey("/K");
        std::vector<Object> elements;
        if (kids.isArray())
            elements = kids.getArrayAsVector();
        else if (kids.isDictionary())
            elements.push_back(kids);
        for (Object element : elements)
            if (element.isDictionary())
                m_book.structure.push_back(held(element));
        long long next = 0;
        Object parents = m_structureRoot.getKey("/ParentTree");
        if (parents.isDictionary()) {
            for (const auto& [key, value] : QPDFNumberTreeObjectHelper(parents, m_pdf)) {
                m_book.parentTree.emplace_back(key + m_book.structOffset, held(value));
                next = std::max(next, key + 1);
            }
        }
        if (m_structureRoot.getKey("/ParentTreeNextKey").isInteger())
            next = std::max(next, m_structureRoot.getKey("/ParentTreeNextKey").getIntValue());
        Object roles = m_structureRoot.getKey("/RoleMap");
        if (roles.isDictionary())
            for (const std::string& role : roles.getKeys())
                m_book.roles[role] = text(roles.getKey(role));
        m_nextStructKey = next;
    }

    // Writes what was led to and not written yet; the parent tree's keys that the part took.
    long long finish()
    {
        while (!m_queue.empty()) {
            const QPDFObjGen next = m_queue.front();
            m_queue.pop_front();
            write(m_pdf.getObject(next), m_mapped.at(next));
        }
        return m_nextStructKey;
    }

private:
    int numberOf(Object indirect)
    {
        const QPDFObjGen id = indirect.getObjGen();
        const auto known = m_mapped.find(id);
        if (known != m_mapped.end())
            return known->second;
        const int number = m_file.reserve();
        m_mapped[id] = number;
        m_queue.push_back(id);
        return number;
    }

    // The number of an object in the book: its own, or a new one that holds it as written.
    int held(Object object)
    {
        if (object.isIndirect())
            return numberOf(object);
        const int number = m_file.reserve();
        m_file.object(number, text(object));
        return number;
    }

    void write(Object object, int number)
    {
        if (!object.isStream()) {
            m_file.object(number, text(object, true));
            return;
        }
        const std::shared_ptr<Buffer> data = object.getRawStreamData();
        Object dictionary = object.getDict().shallowCopy();
        dictionary.replaceKey("/Length", Object::newInteger(static_cast<long long>(data->getSize())));
        m_file.stream(number, text(dictionary, true), *data);
    }

    // The object as the book writes it.
    std::string text(Object object, bool itself = false)
    {
        if (object.isIndirect() && !itself)
            return reference(numberOf(object));
        if (object.isArray()) {
            std::string out = "[";
            for (Object item : object.aitems())
                out += text(item) + " ";
            return out + "]";
        }
        if (!object.isDictionary())
            return object.unparse();
        const bool ofTheDocument = object.getKey("/P").isIndirect() && m_structureRoot.isIndirect() &&
                                   object.getKey("/P").getObjGen() == m_structureRoot.getObjGen();
        std::string out = "<<";
        for (const std::string& key : object.getKeys()) {
            Object value = object.getKey(key);
            if ((key == "/StructParents" || key == "/StructParent") && value.isInteger())
                value = Object::newInteger(value.getIntValue() + m_book.structOffset);
            else if (key == "/Dest" || key == "/D")
                value = renamed(value);
            else if (key == "/S" && ofTheDocument && value.isNameAndEquals("/Document"))
                value = Object::newName("/Part");
            out += Object::newName(key).unparse() + " " + text(value) + " ";
        }
        return out + ">>";
    }

    // The name a jump of the part leads to in the book: its own, or what the part renamed it to.
    Object renamed(Object jump) const
    {
        const auto own = jump.isName() ? m_renamed.find(jump.getName()) : m_renamed.end();
        return own == m_renamed.end() ? jump : Object::newName(own->second);
    }

    // The items of an outline level under its parent (an item of the book's, or the part's entry).
    void outlineItems(Object first, Gathered::Level& parent)
    {
        const std::vector<Object> items = siblings(first);
        std::vector<int> numbers;
        for (size_t i = 0; i < items.size(); ++i)
            numbers.push_back(m_file.reserve());
        for (size_t i = 0; i < items.size(); ++i) {
            Object item = items.at(i);
            Gathered::Level under{numbers.at(i)};
            outlineItems(item.getKey("/First"), under);
            Object jump = item.getKey("/Dest");
            if (jump.isNull() && item.getKey("/A").isDictionary())
                jump = item.getKey("/A").getKey("/D");
            jump = renamed(jump);
            m_file.object(numbers.at(i),
                          outlineItem(item.getKey("/Title").isString() ? item.getKey("/Title").getUTF8Value()
                                                                       : std::string(),
                                      parent.number, i > 0 ? numbers.at(i - 1) : 0,
                                      i + 1 < items.size() ? numbers.at(i + 1) : 0, under,
                                      jump.isArray() || jump.isName() || jump.isString() ? text(jump) : std::string()));
        }
        if (!items.empty()) {
            parent.first = numbers.front();
            parent.last = numbers.back();
            parent.count = int(items.size());
        }
    }

    QPDF& m_pdf;
    ObjectFile& m_file;
    Gathered& m_book;
    Object m_structureRoot;
    std::map<QPDFObjGen, int> m_mapped; // the part's objects, by their numbers in the book
    std::deque<QPDFObjGen> m_queue;     // numbered, not written yet
    std::map<std::string, std::string> m_renamed;
    long long m_nextStructKey = 0;
};

// The book's own objects, around its parts'.
class Book
{
public:
    Book(const Options& options, const std::function<void(QByteArrayView)>& write)
        : m_options(options), m_file(write), m_catalog(m_file.reserve()), m_pages(m_file.reserve()),
          m_document(m_file.reserve())
    {
    }

    void add(const Part& part)
    {
        // Read whole: its objects are read one by one, and the file is one page's.
        QFile file(part.path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(Failure::PathAccess,
                          QStringLiteral("Cannot read %1: %2").arg(part.path, file.errorString()));
        const QByteArray bytes = file.readAll();
        QPDF pdf;
        pdf.processMemoryFile(QFile::encodeName(part.path).constData(), bytes.constData(), size_t(bytes.size()));
        if (m_book.entries.empty() && pdf.getRoot().getKey("/Lang").isString())
            m_book.language = pdf.getRoot().getKey("/Lang").getUTF8Value();
        pdf.pushInheritedAttributesToPage();
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (m_options.pageNumbers) {
            const Object font = pdf.makeIndirectObject(
                Object::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
            for (size_t i = 0; i < pages.size(); ++i)
                number(pdf, pages.at(i), qsizetype(m_book.sheets.size() + i + 1), font);
        }
        PartWriter writer(pdf, m_file, m_book, m_pages, m_document);
        const std::vector<int> sheets = writer.sheets(pages);
        std::set<std::string> standIns;
        for (const QString& name : part.standIns)
            standIns.insert("/" + utf8(name));
        writer.names(standIns);
        Gathered::Entry entry{{m_file.reserve()}, utf8(part.title), sheets.empty() ? 0 : sheets.front()};
        writer.outline(entry.level);
        m_book.entries.push_back(entry);
        writer.structure();
        m_book.structOffset += writer.finish();
        m_book.sheets.insert(m_book.sheets.end(), sheets.begin(), sheets.end());
    }

    Merged finish()
    {
        std::string kids;
        for (const int sheet : m_book.sheets)
            kids += reference(sheet) + " ";
        m_file.object(m_pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_book.sheets.size()) +
                                   " >>");
        std::string catalog = "<< /Type /Catalog /Pages " + reference(m_pages) + " /PageMode /UseOutlines";

        const auto& entries = m_book.entries;
        if (!entries.empty()) {
            const int outline = m_file.reserve();
            for (size_t i = 0; i < entries.size(); ++i) {
                const Gathered::Entry& entry = entries.at(i);
                m_file.object(entry.level.number,
                              outlineItem(entry.title, outline, i > 0 ? entries.at(i - 1).level.number : 0,
                                          i + 1 < entries.size() ? entries.at(i + 1).level.number : 0, entry.level,
                                          entry.firstSheet ? "[" + reference(entry.firstSheet) + " /Fit]"
                                                           : std::string()));
            }
            m_file.object(outline, "<< /Type /Outlines /First " + reference(entries.front().level.number) +
                                       " /Last " + reference(entries.back().level.number) + " /Count " +
                                       std::to_string(entries.size()) + " >>");
            catalog += " /Outlines " + reference(outline);
        }

        std::string dests = "<< ";
        for (const auto& [name, jump] : m_book.dests)
            dests += Object::newName(name).unparse() + " " + reference(jump) + " ";
        const int destsNumber = m_file.reserve();
        m_file.object(destsNumber, dests + ">>");
        catalog += " /Dests " + reference(destsNumber) + " /PageLabels << /Nums [0 << /S /D >>] >>";

        const bool tagged = !m_book.structure.empty();
        if (tagged) {
            const int root = m_file.reserve();
            const int parentTree = m_file.reserve();
            std::string elements;
            for (const int element : m_book.structure)
                elements += reference(element) + " ";
            m_file.object(m_document,
                          "<< /Type /StructElem /S /Document /P " + reference(root) + " /K [" + elements + "] >>");
            std::string nums;
            for (const auto& [key, value] : m_book.parentTree)
                nums += std::to_string(key) + " " + reference(value) + " ";
            m_file.object(parentTree, "<< /Nums [" + nums + "] >>");
            std::string tree = "<< /Type /StructTreeRoot /K " + reference(m_document) + " /ParentTree " +
                               reference(parentTree) + " /ParentTreeNextKey " + std::to_string(m_book.structOffset);
            // The browser tags emphasis as PDF 2 does; a reader of PDF 1.7 knows it as a span.
            for (const char* role : {"/Strong", "/Em"})
                m_book.roles.emplace(role, "/Span");
            tree += " /RoleMap <<";
            for (const auto& [role, mapped] : m_book.roles)
                tree += " " + Object::newName(role).unparse() + " " + mapped;
            tree += " >>";
            m_file.object(root, tree + " >>");
            catalog += " /StructTreeRoot " + reference(root) + " /MarkInfo << /Type /MarkInfo /Marked true >>";
        } else {
            m_file.object(m_document, "null");
        }
        if (!m_book.language.empty())
            catalog += " /Lang " + Object::newUnicodeString(m_book.language).unparse();
        m_file.object(m_catalog, catalog + " /ViewerPreferences << /Type /ViewerPreferences /DisplayDocTitle true >> >>");
        const int info = m_file.reserve();
        m_file.object(info, "<< /Title " + Object::newUnicodeString(utf8(m_options.title)).unparse() +
                                " /Creator " + Object::newUnicodeString("Quiltpage").unparse() + " >>");
        m_file.finish(m_catalog, info);
        return {qsizetype(m_book.sheets.size()), tagged};
    }

private:
    Options m_options;
    ObjectFile m_file;
    Gathered m_book;
    int m_catalog;
    int m_pages;
    int m_document;
};

} // namespace

Merged merge(const QList<Part>& parts, const Options& options, const std::function<void(QByteArrayView)>& write)
{
    try {
        Book book(options, write);
        for (const Part& part : parts) {
            book.add(part);
            if (options.meanwhile)
                options.meanwhile();
        }
        return book.finish();
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& error) {
        throw Failure(
            Failure::BrowserFailure,
            QStringLiteral("The printed pages could not be put together: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace PdfBook
