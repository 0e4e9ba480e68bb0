/*
 * Converts cookies between the program's Cookie records and the JSON objects of the DevTools
 * cookie calls. params() builds the objects handed to the browser, and fromBrowser() reads the
 * ones it reports. A domain cookie travels as its domain with a leading dot, and a host-only
 * cookie as an address built from its scheme, host and path. A cookie read back without a domain
 * is dropped.
 */
#include "platform/chromium/browsercookies.h"

#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace BrowserCookies {

QJsonArray params(const Cookies& cookies)
{
    QJsonArray result;
    for (const Cookie& cookie : cookies) {
        QJsonObject param{{QStringLiteral("name"), cookie.name},
                          {QStringLiteral("value"), cookie.value},
                          {QStringLiteral("path"), cookie.path},
                          {QStringLiteral("secure"), cookie.secure},
                          {QStringLiteral("httpOnly"), cookie.httpOnly}};
        // A subdomain cookie for "example.com" is sent as domain ".example.com"; fromBrowser()
        // strips that dot again.
        if (cookie.includeSubdomains) {
            param.insert(QStringLiteral("domain"), QString(QLatin1Char(u'.') + cookie.domain));
        } else {
            QUrl host;
            host.setScheme(cookie.secure ? QStringLiteral("https") : QStringLiteral("http"));
            host.setHost(cookie.domain);
            host.setPath(cookie.path);
            param.insert(QStringLiteral("url"), host.toString(QUrl::FullyEncoded));
        }
        // An expiry of 0 or less means a session cookie, so no "expires" is sent.
        if (cookie.expires > 0)
            param.insert(QStringLiteral("expires"), static_cast<double>(cookie.expires));
        result.append(param);
    }
    return result;
}

Cookies fromBrowser(const QJsonArray& cookies)
{
    Cookies result;
    for (const QJsonValue& value : cookies) {
        Cookie cookie;
        QString domain = value[QStringLiteral("domain")].toString();
        cookie.includeSubdomains = domain.startsWith(QLatin1Char('.'));
        cookie.domain = cookie.includeSubdomains ? domain.mid(1) : domain;
        cookie.path = value[QStringLiteral("path")].toString(QStringLiteral("/"));
        cookie.secure = value[QStringLiteral("secure")].toBool();
        cookie.httpOnly = value[QStringLiteral("httpOnly")].toBool();
        // A missing "session" counts as true, so the cookie reads as a session cookie with expiry
        // 0. Otherwise the fractional seconds are floored, so 1700.9 becomes 1700.
        cookie.expires = value[QStringLiteral("session")].toBool(true)
                             ? 0
                             : static_cast<qint64>(std::floor(value[QStringLiteral("expires")].toDouble()));
        cookie.name = value[QStringLiteral("name")].toString();
        cookie.value = value[QStringLiteral("value")].toString();
        // Cookies with no domain are skipped.
        if (!cookie.domain.isEmpty())
            result.push_back(std::move(cookie));
    }
    return result;
}

} // namespace BrowserCookies
