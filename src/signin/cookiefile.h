#pragma once

#include "platform/cookie.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Cookie files in the format that curl (-b, -c), wget (--load-cookies) and the browsers' cookie
// export add-ons write: a cookie a line, seven tab-separated fields (domain, whether the hosts
// below it get it too, path, whether it is for https only, expiry in seconds since 1970 with 0
// for a session cookie, name, value), "#HttpOnly_" before the domain of a cookie hidden from
// scripts, and comment lines starting with #. What a problem says never holds a cookie's value.
namespace CookieFile {

struct Read
{
    Cookies cookies;
    QStringList problems; // one a malformed line: "line 4: ..."
};

// The cookies of a file's bytes; a malformed line is left out and named in problems.
Read parse(const QByteArray& bytes);
// Throws Failure when the file cannot be read.
Read read(const QString& path);

QByteArray format(const Cookies& cookies);
// Writes the file whole or not at all, readable by the user alone; throws Failure naming why not.
void write(const QString& path, const Cookies& cookies);

} // namespace CookieFile
