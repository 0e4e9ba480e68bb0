#pragma once

#include "platform/cookie.h"

#include <QJsonArray>

// Cookies as the DevTools protocol writes them (Network.CookieParam, Network.Cookie).
namespace BrowserCookies {

// A host-only cookie is given by the address of its host (and path), a domain cookie by its domain.
QJsonArray params(const Cookies& cookies);
Cookies fromBrowser(const QJsonArray& cookies);

} // namespace BrowserCookies
