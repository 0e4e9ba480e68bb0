#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// A cookie as a browser keeps it for a site: what a page of that site is sent with its requests.
struct Cookie
{
    QString domain;                 // the host, without a leading dot
    bool includeSubdomains = false; // sent to the hosts below the domain too (false: to that host only)
    QString path = QStringLiteral("/");
    bool secure = false;   // sent over https only
    bool httpOnly = false; // hidden from the page's scripts
    qint64 expires = 0;    // seconds since 1970; 0: a session cookie
    QString name;
    QString value;
    bool operator==(const Cookie&) const = default;
};
using Cookies = std::vector<Cookie>;
