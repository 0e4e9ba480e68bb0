/*
 * Reads and writes cookie files of seven tab-separated fields a line. parse splits the bytes into
 * lines, skips blank and comment lines, and gives each other line to cookieOf, which returns
 * either a Cookie or the reason the line is not one. A reason becomes a numbered entry in problems
 * and the parse goes on. read passes a file's bytes to parse, and write stores format's text
 * through a QSaveFile. A domain's leading dot is dropped when read and put back when written for a
 * cookie whose includeSubdomains is set.
 */
#include "signin/cookiefile.h"

#include "platform/failure.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

#include <optional>
#include <variant>

#include <sys/stat.h>

namespace CookieFile {

namespace {

// This prefix starts with '#' but is not a comment: it marks a cookie hidden from scripts, so
// parse and cookieOf must tell it apart from a comment line.
const QByteArray httpOnlyPrefix = QByteArrayLiteral("#HttpOnly_");

// Case and surrounding blanks do not matter: " true " gives true. "yes" or an empty field gives
// nullopt, which cookieOf reports as an error.
std::optional<bool> flag(const QByteArray& field)
{
    const QByteArray upper = field.trimmed().toUpper();
    if (upper == "TRUE")
        return true;
    if (upper == "FALSE")
        return false;
    return std::nullopt;
}

// What a browser takes in a cookie's name and value: no control character, and no ';' that would
// end it in a request's Cookie header.
bool usableText(const QByteArray& text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ';')
            return false;
    }
    return true;
}

// The cookie of one line, or why it is none.
std::variant<Cookie, QString> cookieOf(QByteArray line)
{
    Cookie cookie;
    if (line.startsWith(httpOnlyPrefix)) {
        cookie.httpOnly = true;
        line.remove(0, httpOnlyPrefix.size());
    }
    QList<QByteArray> fields = line.split('\t');
    // A cookie with an empty value may have lost its last tab.
    if (fields.size() == 6)
        fields.append(QByteArray());
    // With a missing trailing tab restored above, any other count means the line is not a cookie.
    // Example: a line with only five tabs has six fields, gets its seventh added, and passes,
    // while one with four tabs fails here.
    if (fields.size() != 7)
        return QStringLiteral("not a cookie: 7 tab-separated fields are needed, it has %1").arg(fields.size());
    QByteArray domain = fields.at(0).trimmed();
    const std::optional<bool> subdomains = flag(fields.at(1));
    const QByteArray path = fields.at(2).trimmed();
    const std::optional<bool> secure = flag(fields.at(3));
    bool numeric = false;
    // Some exporters write the expiry with a fraction.
    const double expires = fields.at(4).trimmed().toDouble(&numeric);
    // The leading dot is the old mark of a domain cookie. Dropping it, and lowercasing below,
    // makes ".Example.org" and "example.org" store the same domain; whether subdomains get the
    // cookie comes from the second field alone.
    if (domain.startsWith('.'))
        domain.remove(0, 1);
    if (domain.isEmpty() || !usableText(domain) || domain.contains(' '))
        return QStringLiteral("the domain is not a host name");
    if (!subdomains || !secure)
        return QStringLiteral("the second and fourth fields must be TRUE or FALSE");
    if (!path.startsWith('/'))
        return QStringLiteral("the path does not start with /");
    if (!numeric || expires < 0)
        return QStringLiteral("the expiry is not a number of seconds");
    // An '=' in the name would move the split point when a Cookie header of name=value is read
    // back. The value may hold '='.
    if (!usableText(fields.at(5)) || fields.at(5).contains('=') || !usableText(fields.at(6)))
        return QStringLiteral("the name or the value holds a character a cookie cannot");
    cookie.domain = QString::fromUtf8(domain).toLower();
    cookie.includeSubdomains = *subdomains;
    cookie.path = QString::fromUtf8(path);
    cookie.secure = *secure;
    // A fractional expiry is truncated: 12.9 becomes 12.
    cookie.expires = static_cast<qint64>(expires);
    cookie.name = QString::fromUtf8(fields.at(5));
    cookie.value = QString::fromUtf8(fields.at(6));
    return cookie;
}

} // namespace

Read parse(const QByteArray& bytes)
{
    Read result;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        // Only the first line can carry a UTF-8 byte-order mark. Left on, it would become part of
        // the first cookie's domain.
        if (i == 0 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        if (line.trimmed().isEmpty() || (line.startsWith('#') && !line.startsWith(httpOnlyPrefix)))
            continue;
        // Problem numbers count every line from 1, blank and comment lines included, so they match
        // the line numbers an editor shows.
        std::variant<Cookie, QString> cookie = cookieOf(line);
        if (auto* made = std::get_if<Cookie>(&cookie))
            result.cookies.push_back(std::move(*made));
        else
            result.problems.append(QStringLiteral("line %1: %2").arg(i + 1).arg(std::get<QString>(cookie)));
    }
    return result;
}

Read read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(Failure::FileNotFound,
                      QStringLiteral("The cookie file %1 cannot be read: %2").arg(path, file.errorString()));
    return parse(file.readAll());
}

QByteArray format(const Cookies& cookies)
{
    QByteArray bytes = QByteArrayLiteral("# Netscape HTTP Cookie File\n");
    const auto truth = [](bool value) { return value ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE"); };
    for (const Cookie& cookie : cookies) {
        if (cookie.httpOnly)
            bytes += httpOnlyPrefix;
        // Example: example.org with includeSubdomains set is written as ".example.org\tTRUE\t...",
        // which parse reads back to the same cookie.
        bytes += (cookie.includeSubdomains ? "." : "") + cookie.domain.toUtf8() + '\t' +
                 truth(cookie.includeSubdomains) + '\t' + cookie.path.toUtf8() + '\t' + truth(cookie.secure) + '\t' +
                 QByteArray::number(cookie.expires) + '\t' + cookie.name.toUtf8() + '\t' + cookie.value.toUtf8() + '\n';
    }
    return bytes;
}

void write(const QString& path, const Cookies& cookies)
{
    // QSaveFile writes to a temporary file and replaces path only on commit. When any step in the
    // chain below fails, the later steps are skipped and the file already at path stays as it was.
    QSaveFile file(path);
    // Readable by the user alone from its first byte: the mode is set before anything is written.
    const bool written = file.open(QIODevice::WriteOnly) && fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
                         file.write(format(cookies)) >= 0 && file.commit();
    if (!written)
        throw Failure(Failure::PathAccess,
                      QStringLiteral("The cookie file %1 cannot be written: %2").arg(path, file.errorString()));
}

} // namespace CookieFile
