#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;
class SkinControl;

// The shared procedures of the application shell.
namespace Main {

// Lengths in twips (15 to a logical pixel), as single-precision numbers like the window properties.
constexpr float TwipsPerPixel = 15.0f;
float toTwips(int pixels);
int toPixels(double twips); // rounded to the nearest pixel

// The top left corner that centres a window of this outer size on a screen of this size, in
// twips, unrounded; negative when the window is larger than the screen.
QPointF centeredPosition(QSizeF screenTwips, QSizeF windowTwips);

// Centres a window on its screen, its frame included; it is moved, not resized. A window not yet
// shown, whose frame is not known yet, is centred again once it is on the screen.
void CenterForm(QWidget& window);

// The skin file beside the program: folder x, file o.cjs.
QString skinPath(const QString& programFolder);

// Gives the main window its skinned look when the skin file is present; without it the window keeps
// its designed look and nothing is said. A skin that cannot be loaded throws Failure.
void ApplySkin(QWidget& form, SkinControl& skin, const QString& programFolder);

// About one start in a hundred opens the product's own page (shipped beside the program) in the
// user's browser, without waiting. draw gives a whole number from 1 to 100; the page opens when it is 7.
void VisitHomePage(const std::function<int()>& draw, const std::function<void(const QString& address)>& openPage,
                   const QString& programFolder);

// A number from 1 to 100, each equally likely, from a generator seeded with the seconds since midnight.
int drawOneToHundred();

} // namespace Main
