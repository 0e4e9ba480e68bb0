/*
 * Keeps one sign-in in a folder: a profile subfolder for the sign-in window and a cookies.txt file
 * beside it. signIn checks the address, makes the folder, runs the Window callback on the profile
 * and writes the cookies it returns. signOut removes the file and the profile, and isSignedIn only
 * looks for the file. toggleSignIn drives all this from one button: it picks sign-out or sign-in
 * by isSignedIn, passes cookies on through useCookies, and turns a Failure into a message box.
 */
#include "signin/keptsignin.h"

#include "platform/failure.h"
#include "platform/inputboxes.h"
#include "platform/messageboxes.h"
#include "platform/privatefolder.h"
#include "signin/cookiefile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

KeptSignIn::KeptSignIn(QString folder) : m_folder(std::move(folder)) {}

QString KeptSignIn::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quiltpage");
}

QString KeptSignIn::profileFolder() const
{
    return m_folder + QStringLiteral("/sign-in-profile");
}

QString KeptSignIn::cookieFilePath() const
{
    return m_folder + QStringLiteral("/cookies.txt");
}

bool KeptSignIn::isSignedIn() const
{
    // signIn writes the file only when the window returns cookies, so a window closed with none
    // leaves the user signed out.
    return QFile::exists(cookieFilePath());
}

Cookies KeptSignIn::cookies() const
{
    // Lines of the file that do not parse are left out silently here. Only a file that cannot be
    // opened throws.
    return isSignedIn() ? CookieFile::read(cookieFilePath()).cookies : Cookies();
}

Cookies KeptSignIn::signIn(const QString& address, const Window& window)
{
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        throw Failure(Failure::InvalidArgument,
                      QStringLiteral("This is not the address of a web page: %1").arg(address));
    makePrivateFolder(m_folder);
    const Cookies cookies = window(url.toString(), profileFolder());
    if (!cookies.empty())
        CookieFile::write(cookieFilePath(), cookies);
    return cookies;
}

void KeptSignIn::signOut()
{
    // The cookie file goes first, so the user is signed out even when the profile cannot be
    // removed. A file already gone counts as removed, and removeRecursively also succeeds for a
    // folder that is not there.
    const bool removed = (!QFile::exists(cookieFilePath()) || QFile::remove(cookieFilePath())) &&
                         QDir(profileFolder()).removeRecursively();
    if (!removed)
        throw Failure(Failure::PathAccess, QStringLiteral("The sign-in in %1 cannot be forgotten").arg(m_folder));
}

QString KeptSignIn::sitesOf(const Cookies& cookies)
{
    QStringList sites;
    for (const Cookie& cookie : cookies) {
        // Keeps the order in which domains are first seen: a.org, b.org, a.org give "a.org,
        // b.org".
        if (!sites.contains(cookie.domain))
            sites.append(cookie.domain);
    }
    return sites.join(QStringLiteral(", "));
}

void toggleSignIn(KeptSignIn& kept, const SignInServices& services, const QString& selectedAddress)
{
    try {
        if (kept.isSignedIn()) {
            kept.signOut();
            // Empty cookies make the loading views drop the cookies they were given at sign-in.
            services.useCookies({});
            services.boxes.show(QStringLiteral("Signed out: the joins load their pages without the cookies of the "
                                               "sign-in window."));
            return;
        }
        QString address = selectedAddress.trimmed();
        if (address.isEmpty())
            address = services.input.ask(QStringLiteral("Sign in at which address?")).trimmed();
        // A blank answer ends here, with neither a message nor a sign-in.
        if (address.isEmpty())
            return;
        const Cookies cookies = kept.signIn(address, services.window);
        if (cookies.empty()) {
            services.boxes.show(
                QStringLiteral("The sign-in window held no cookies: the joins load their pages as before."));
            return;
        }
        services.useCookies(cookies);
        services.boxes.show(QStringLiteral("Signed in. The joins now load their pages with the cookies of the "
                                           "sign-in window (%1).\r\nPress Sign Out to forget them.")
                                .arg(KeptSignIn::sitesOf(cookies)));
    } catch (const Failure& failure) {
        services.boxes.show(failure.description(), MessageIcon::Exclamation);
    }
}
