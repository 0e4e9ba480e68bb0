/*
 * Lookup tables and checks for what a chapter keeps of HTML, each built once as a function-local
 * static and only read afterwards. Element names go through element(), leftOut() and
 * replacementOf(), and holdsPhrasing() and transparent() tell what content an element holds.
 * Attribute names go through global() and namesElements(), and value() then checks an attribute's
 * value against a pattern or keyword list, returning the text to write or nothing to drop it. The
 * one table that grows after first use is the compiled-pattern cache in matches().
 */
#include "output/xhtmlrules.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace XhtmlRules {

namespace {

const QHash<QString, Element>& elements()
{
    // Built by a lambda on the first call and never changed afterwards, so the pointers that
    // element() hands out into it stay valid.
    static const QHash<QString, Element> kept = [] {
        QHash<QString, Element> elements;
        // Block elements: no attributes beyond the global ones, phrasing false.
        for (const char* name :
             {"address", "article",  "aside",      "blockquote", "caption", "dd",      "details",  "div",   "dl",
              "dt",      "fieldset", "figcaption", "figure",     "footer",  "h1",      "h2",       "h3",    "h4",
              "h5",      "h6",       "header",     "hgroup",     "hr",      "legend",  "li",       "main",  "nav",
              "ol",      "optgroup", "option",     "p",          "pre",     "section", "summary",  "table", "tbody",
              "td",      "tfoot",    "th",         "thead",      "tr",      "ul",      "colgroup", "col"})
            elements.insert(QString::fromLatin1(name), {});
        // Phrasing elements, marked true so that holdsPhrasing() may count them.
        for (const char* name : {"a",      "abbr",     "area", "b",    "bdi", "bdo",  "br",  "cite", "code",  "data",
                                 "del",    "dfn",      "em",   "i",    "img", "ins",  "kbd", "map",  "mark",  "meter",
                                 "output", "progress", "q",    "rp",   "rt",  "ruby", "s",   "samp", "small", "span",
                                 "strong", "sub",      "sup",  "time", "u",   "var",  "wbr"})
            elements.insert(QString::fromLatin1(name), {{}, true});
        // operator[] inserts a non-phrasing entry for a name not yet in the table, so allow() must
        // name only elements the two loops above inserted, or it would add a new block element.
        const auto allow = [&elements](const char* element, std::initializer_list<const char*> attributes) {
            for (const char* attribute : attributes)
                elements[QString::fromLatin1(element)].attributes.insert(QString::fromLatin1(attribute));
        };
        allow("a", {"href", "hreflang", "rel", "type"});
        allow("area", {"alt", "coords", "shape", "href", "rel"});
        allow("img", {"src", "alt", "width", "height", "usemap", "ismap"});
        allow("ol", {"start", "reversed", "type"});
        allow("li", {"value"});
        allow("td", {"colspan", "rowspan", "headers"});
        allow("th", {"colspan", "rowspan", "headers", "scope", "abbr"});
        allow("col", {"span"});
        allow("colgroup", {"span"});
        allow("blockquote", {"cite"});
        allow("q", {"cite"});
        allow("del", {"cite", "datetime"});
        allow("ins", {"cite", "datetime"});
        allow("time", {"datetime"});
        allow("data", {"value"});
        allow("details", {"open"});
        allow("option", {"value", "label"});
        allow("optgroup", {"label"});
        allow("progress", {"value", "max"});
        allow("meter", {"value", "min", "max", "low", "high", "optimum"});
        allow("map", {"name"});
        return elements;
    }();
    return kept;
}

// Whether the whole value matches the pattern (each pattern made once).
bool matches(const QString& value, const char16_t* pattern)
{
    // Keyed by the pattern's pointer, not its text: the patterns passed are string literals or the
    // constants below, which last for the whole program, so each address keeps one compiled
    // expression. anchoredPattern makes the whole value match, so "12a" fails integerPattern while
    // "12" passes.
    static QHash<const char16_t*, QRegularExpression> made;
    auto expression = made.constFind(pattern);
    if (expression == made.constEnd())
        expression =
            made.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf16(pattern))));
    return expression->match(value).hasMatch();
}

const char16_t* const integerPattern = u"-?[0-9]+";
// Signed decimals with an optional exponent: "1", "-2.5", ".5" and "1e3" pass; "1." and "+1" do
// not.
const char16_t* const numberPattern = u"-?(?:[0-9]+(?:\\.[0-9]+)?|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?";

// A date, a time, a date and time, a week, a time zone or a duration, as HTML writes them.
bool dateOrTime(const QString& value)
{
    static const QString date = u"[0-9]{4,}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12][0-9]|3[01])"_s;
    static const QString time = u"(?:[01][0-9]|2[0-3]):[0-5][0-9](?::[0-5][0-9](?:\\.[0-9]{1,3})?)?"_s;
    static const QString zone = u"(?:Z|[-+](?:[01][0-9]|2[0-3]):?[0-5][0-9])"_s;
    // The alternatives, in order: a year of at least four digits with an optional month, a full
    // date, a month and day with optional leading "--", a time, a date and time joined by T or a
    // space with an optional zone, a zone alone, a week such as YYYY-W20, an ISO duration starting
    // with P, and numbers each followed by a unit letter, as in "3h 20m".
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(
        u"[0-9]{4,}(?:-(?:0[1-9]|1[0-2]))?|"_s + date + u"|(?:--)?(?:0[1-9]|1[0-2])-(?:0[1-9]|[12][0-9]|3[01])|"_s +
        time + u"|"_s + date + u"[T ]"_s + time + zone + u"?|"_s + zone +
        u"|[0-9]{4,}-W(?:0[1-9]|[1-4][0-9]|5[0-3])|"
        "P(?:[0-9]+D)?(?:T(?:[0-9]+H)?(?:[0-9]+M)?(?:[0-9]+(?:\\.[0-9]{1,3})?S)?)?|"
        "(?:\\s*[0-9]+(?:\\.[0-9]{1,3})?\\s*[WwDdHhMmSs])+\\s*"_s));
    // Every part of the P duration is optional, so the pattern alone would accept "P" and "PT",
    // which name no duration; they are turned away here.
    return value != u"P" && value != u"PT" && valid.match(value).hasMatch();
}

// The roles that a <div> or a <span> of a book may take: those of landmarks and of a document's
// structure, which need no other attributes or owned elements.
bool structureRole(const QString& role)
{
    static const QSet<QString> roles = {u"article"_s,      u"banner"_s,   u"complementary"_s, u"contentinfo"_s,
                                        u"definition"_s,   u"document"_s, u"figure"_s,        u"img"_s,
                                        u"main"_s,         u"math"_s,     u"navigation"_s,    u"note"_s,
                                        u"presentation"_s, u"region"_s,   u"search"_s,        u"term"_s};
    return roles.contains(role);
}

// The states and properties of ARIA that any element may take, with the values each allows
// (none: any text).
const QHash<QString, QStringList>& globalAria()
{
    static const QStringList boolean = {u"true"_s, u"false"_s};
    // An empty list means any text passes; otherwise value() compares the trimmed, lower-cased
    // value with the list and writes it lower-cased, so " TRUE " becomes "true".
    static const QHash<QString, QStringList> aria = {
        {u"aria-atomic"_s, boolean},
        {u"aria-busy"_s, boolean},
        {u"aria-controls"_s, {}},
        {u"aria-describedby"_s, {}},
        {u"aria-disabled"_s, boolean},
        {u"aria-dropeffect"_s, {u"copy"_s, u"move"_s, u"link"_s, u"execute"_s, u"popup"_s, u"none"_s}},
        {u"aria-flowto"_s, {}},
        {u"aria-grabbed"_s, {u"true"_s, u"false"_s, u"undefined"_s}},
        {u"aria-haspopup"_s, boolean},
        {u"aria-hidden"_s, {u"true"_s, u"false"_s, u"undefined"_s}},
        {u"aria-invalid"_s, {u"grammar"_s, u"false"_s, u"spelling"_s, u"true"_s, u"undefined"_s}},
        {u"aria-label"_s, {}},
        {u"aria-labelledby"_s, {}},
        {u"aria-live"_s, {u"off"_s, u"polite"_s, u"assertive"_s}},
        {u"aria-owns"_s, {}},
        {u"aria-relevant"_s, {}}};
    return aria;
}

} // namespace

const Element* element(const QString& name)
{
    const auto found = elements().constFind(name);
    // Null for any name outside the table, such as "center", which replacementOf() maps, or
    // "script", which leftOut() names.
    return found == elements().constEnd() ? nullptr : &*found;
}

bool leftOut(const QString& name)
{
    static const QSet<QString> names = {
        u"script"_s,   u"noscript"_s, u"template"_s, u"style"_s,    u"link"_s,    u"meta"_s,  u"base"_s,   u"title"_s,
        u"iframe"_s,   u"frame"_s,    u"frameset"_s, u"noframes"_s, u"object"_s,  u"embed"_s, u"applet"_s, u"audio"_s,
        u"video"_s,    u"source"_s,   u"track"_s,    u"param"_s,    u"canvas"_s,  u"slot"_s,  u"dialog"_s, u"keygen"_s,
        u"menuitem"_s, u"basefont"_s, u"isindex"_s,  u"input"_s,    u"datalist"_s};
    return names.contains(name);
}

QString replacementOf(const QString& name)
{
    static const QHash<QString, QString> replacements = {
        {u"center"_s, u"div"_s},    {u"strike"_s, u"s"_s},    {u"acronym"_s, u"abbr"_s},  {u"tt"_s, u"code"_s},
        {u"xmp"_s, u"pre"_s},       {u"listing"_s, u"pre"_s}, {u"plaintext"_s, u"pre"_s}, {u"dir"_s, u"ul"_s},
        {u"menu"_s, u"ul"_s},       {u"search"_s, u"div"_s},  {u"font"_s, u"span"_s},     {u"big"_s, u"span"_s},
        {u"nobr"_s, u"span"_s},     {u"blink"_s, u"span"_s},  {u"button"_s, u"span"_s},   {u"label"_s, u"span"_s},
        {u"textarea"_s, u"span"_s}, {u"form"_s, u"div"_s}};
    return replacements.value(name);
}

bool holdsPhrasing(const QString& name)
{
    static const QSet<QString> blocks = {u"p"_s,  u"h1"_s, u"h2"_s,  u"h3"_s,     u"h4"_s,
                                         u"h5"_s, u"h6"_s, u"pre"_s, u"legend"_s, u"summary"_s};
    const Element* kept = element(name);
    // The four transparent elements are phrasing too but take their parent's content, so they are
    // excluded: "span" counts, "a" and "div" do not, and "p" counts through the blocks set
    // although the table lists it as a block.
    return blocks.contains(name) || (kept && kept->phrasing && !transparent(name));
}

bool transparent(const QString& name)
{
    return name == u"a" || name == u"ins" || name == u"del" || name == u"map";
}

bool global(const QString& attribute)
{
    static const QSet<QString> names = {u"title"_s,     u"lang"_s,      u"dir"_s,        u"hidden"_s, u"tabindex"_s,
                                        u"accesskey"_s, u"translate"_s, u"spellcheck"_s, u"role"_s,   u"style"_s};
    // The size check turns away a bare "data-" with nothing after the prefix, while "data-x"
    // passes.
    return names.contains(attribute) || globalAria().contains(attribute) ||
           (attribute.startsWith(u"data-") && attribute.size() > 5);
}

bool namesElements(const QString& attribute)
{
    static const QSet<QString> names = {u"headers"_s,       u"aria-labelledby"_s, u"aria-describedby"_s,
                                        u"aria-controls"_s, u"aria-owns"_s,       u"aria-flowto"_s};
    return names.contains(attribute);
}

std::optional<QString> value(const QString& element, const QString& attribute, const QString& value)
{
    // when() returns the value exactly as given; keyword() returns it trimmed and lower-cased, so
    // keywords are normalized while numbers, dates and free text keep their spelling.
    const auto when = [&value](bool allowed) { return allowed ? std::optional<QString>(value) : std::nullopt; };
    // A keyword, written in lower case.
    const QString lower = value.trimmed().toLower();
    const auto keyword = [&lower](bool allowed) { return allowed ? std::optional<QString>(lower) : std::nullopt; };
    // The li test comes before the number test below, so an li's value must be a whole number,
    // while a value on data or option, named by neither test, passes as any text.
    if (attribute == u"tabindex" || attribute == u"start" || (attribute == u"value" && element == u"li"))
        return when(matches(value, integerPattern));
    // Non-negative digits only: "100" passes; "100px", "50%" and "-1" are dropped.
    if (attribute == u"width" || attribute == u"height" || attribute == u"size" || attribute == u"rowspan")
        return when(matches(value, u"[0-9]+"));
    // At least one, leading zeros allowed: "007" passes, "0" and "00" do not.
    if (attribute == u"span" || attribute == u"colspan")
        return when(matches(value, u"0*[1-9][0-9]*"));
    if ((attribute == u"value" && (element == u"progress" || element == u"meter")) || attribute == u"min" ||
        attribute == u"max" || attribute == u"low" || attribute == u"high" || attribute == u"optimum")
        return when(matches(value, numberPattern));
    if (attribute == u"datetime")
        return when(dateOrTime(value.trimmed()));
    if (attribute == u"dir")
        return keyword(lower == u"ltr" || lower == u"rtl" || lower == u"auto");
    // An empty translate value is allowed and written empty, and the same holds for spellcheck
    // below.
    if (attribute == u"translate")
        return keyword(lower == u"yes" || lower == u"no" || lower.isEmpty());
    if (attribute == u"spellcheck")
        return keyword(lower == u"true" || lower == u"false" || lower.isEmpty());
    // XML needs a value for every attribute, so a boolean attribute is written with its own name
    // as value, hidden="hidden", whatever value it came with.
    if (attribute == u"hidden" || attribute == u"open" || attribute == u"reversed" || attribute == u"ismap")
        return attribute;
    // Subtags of one to eight letters or digits, the first all letters: "en", "pt-BR" and
    // "zh-Hant-TW" pass; "en_US" does not.
    if (attribute == u"lang" || attribute == u"hreflang")
        return when(value.isEmpty() || matches(value, u"[A-Za-z]{1,8}(?:-[A-Za-z0-9]{1,8})*"));
    // A role on any other element, or one outside structureRole(), is dropped.
    if (attribute == u"role")
        return keyword((element == u"div" || element == u"span") && structureRole(lower));
    if (attribute == u"type" && element == u"ol")
        return when(matches(value, u"[1aAiI]"));
    // A media type such as "text/html", optionally followed by ";" and parameters.
    if (attribute == u"type" && element == u"a")
        return when(matches(value, u"[\\w!#$&^.+-]+/[\\w!#$&^.+-]+(?:\\s*;.*)?"));
    if (attribute == u"scope")
        return keyword(lower == u"row" || lower == u"col" || lower == u"rowgroup" || lower == u"colgroup");
    if (attribute == u"shape")
        return keyword(lower == u"rect" || lower == u"circle" || lower == u"poly" || lower == u"default");
    // Comma-separated numbers with spaces allowed around them, such as "10, 20, 30".
    if (attribute == u"coords")
        return when(matches(value, u"\\s*-?[0-9.]+(?:\\s*,\\s*-?[0-9.]+)*\\s*"));
    if (const auto aria = globalAria().constFind(attribute); aria != globalAria().constEnd()) {
        if (aria->isEmpty())
            return value;
        return keyword(aria->contains(lower));
    }
    // Any attribute not named above, ids, links and styles among them, passes unchanged; these
    // checks look only at the value, not at whether the element may hold the attribute.
    return value;
}

} // namespace XhtmlRules
