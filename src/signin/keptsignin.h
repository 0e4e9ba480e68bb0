#pragma once

#include "platform/cookie.h"

#include <QString>

#include <functional>

class InputBoxes;
class MessageBoxes;

// A sign-in kept between runs, in the program's data folder ($XDG_DATA_HOME/quiltpage, readable by
// the user alone): the profile of the sign-in window, which keeps the person signed in at their
// sites, and the cookies that window held when it closed (session cookies too) in a cookie file,
// which every join then starts its loading views with. Signed in means that file is there.
class KeptSignIn
{
public:
    // Opens the sign-in window at the address on the profile in that folder, and returns the
    // cookies it held when the person closed it. Throws Failure when it cannot be opened.
    using Window = std::function<Cookies(const QString& address, const QString& profile)>;

    explicit KeptSignIn(QString folder = defaultFolder());
    static QString defaultFolder();

    QString profileFolder() const;
    QString cookieFilePath() const;
    bool isSignedIn() const;
    // The kept cookies (none when not signed in). Throws Failure when the file cannot be read.
    Cookies cookies() const;

    // Signs in through the window and keeps what cookies it held (when it held none, nothing is
    // kept). Returns them. Throws Failure when the address is not a web page's, the window cannot be
    // opened, or the cookies cannot be kept.
    Cookies signIn(const QString& address, const Window& window);
    // Forgets the cookies and the window's profile. Throws Failure when they cannot be removed.
    void signOut();

    // The sites of the cookies, for a message: "example.org, wiki.example.net".
    static QString sitesOf(const Cookies& cookies);

private:
    QString m_folder;
};

// What the main window's Sign In / Sign Out button works with.
struct SignInServices
{
    MessageBoxes& boxes;
    InputBoxes& input;
    KeptSignIn::Window window;
    // Gives the cookies to the loading views' browser (none: it forgets those it had).
    std::function<void(const Cookies&)> useCookies;
};

// Sign In: opens the window at the selected address (or one asked for), and from then on the joins
// use its cookies. Sign Out (the same button once signed in): forgets them. Says what became of it;
// a failure is said in a box with the exclamation icon. Never throws.
void toggleSignIn(KeptSignIn& kept, const SignInServices& services, const QString& selectedAddress);
