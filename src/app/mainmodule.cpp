/*
 * Shared start-up helpers for the main window: converting between pixels and twips, centring a
 * window on its screen, applying the optional skin, and the chance visit to the home page.
 * Centring happens at once. A window that is not yet visible is centred a second time after its
 * first expose, through an event filter that deletes itself, because only then is its frame size
 * known. The skin step first paints the form and some kinds of direct child with the system button
 * face, and then has the skin control load and apply the skin.
 */
#include "app/mainmodule.h"

#include "platform/skincontrol.h"
#include "product/product.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTime>
#include <QWidget>
#include <QWindow>

#include <random>

namespace Main {

float toTwips(int pixels)
{
    // For example, 100 pixels become 1500 twips.
    return static_cast<float>(pixels) * TwipsPerPixel;
}

int toPixels(double twips)
{
    // Rounded to the nearest pixel; for example, 1510 twips is 100.67 pixels, which becomes 101.
    return qRound(twips / TwipsPerPixel);
}

QPointF centeredPosition(QSizeF screenTwips, QSizeF windowTwips)
{
    // For example, a screen 28800 twips wide (1920 px) and a window 12000 twips wide give a left
    // edge of 8400 twips (560 px).
    const float left = (static_cast<float>(screenTwips.width()) - static_cast<float>(windowTwips.width())) / 2.0f;
    const float top = (static_cast<float>(screenTwips.height()) - static_cast<float>(windowTwips.height())) / 2.0f;
    return QPointF(left, top);
}

namespace {

// Moves the window, frame and all, to the middle of its screen, as far as its frame is known.
void centreOnScreen(QWidget& window)
{
    // A widget with no screen yet is placed on the primary screen.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen->geometry().size();
    const QSize windowSize = window.frameGeometry().size();
    const QPointF corner = centeredPosition(QSizeF(toTwips(screenSize.width()), toTwips(screenSize.height())),
                                            QSizeF(toTwips(windowSize.width()), toTwips(windowSize.height())));
    // The offset is added to the screen's own top-left corner, so on a secondary screen the window
    // lands inside that screen.
    window.move(screen->geometry().topLeft() + QPoint(toPixels(corner.x()), toPixels(corner.y())));
}

// A window's frame is known only once the window is on the screen: then it is centred once more.
class CentreWhenShown final : public QObject
{
public:
    // Parented to the window, so it is deleted with the window even if no expose ever arrives.
    explicit CentreWhenShown(QWidget& window) : QObject(&window), m_window(window)
    {
        // winId forces the native window into existence, so windowHandle is not null when the
        // filter is installed.
        window.winId();
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts only on an expose that leaves the window exposed. The filter is removed first so
        // the window is centred only once; deleteLater defers the deletion because the object is
        // still inside its own filter call.
        if (event->type() == QEvent::Expose && m_window.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            centreOnScreen(m_window);
            deleteLater();
        }
        // Returning false lets the expose go on to the window as usual.
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

void CenterForm(QWidget& window)
{
    centreOnScreen(window);
    // A window that is already visible has a known frame, so the first centring is enough.
    if (!window.isVisible())
        new CentreWhenShown(window);
}

QString skinPath(const QString& programFolder)
{
    return programFolder + QStringLiteral("/x/o.cjs");
}

void ApplySkin(QWidget& form, SkinControl& skin, const QString& programFolder)
{
    const QString path = skinPath(programFolder);
    const QFileInfo file(path);
    // A missing or hidden skin file leaves the window unchanged, and nothing is reported.
    if (!file.isFile() || file.isHidden())
        return;

    // The system's button face, as the skin expects beneath it.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    auto paint = [&buttonFace](QWidget& widget) {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, buttonFace);
        widget.setPalette(palette);
        widget.setAutoFillBackground(true);
    };
    paint(form);
    // Only direct children are painted; controls nested inside other widgets keep their palette.
    for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control) ||
            qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control))
            paint(*control);
    }

    skin.loadSkin(path, QString());
    // The option flags are added to, not replaced, so flags the skin control already has stay set.
    skin.setOptionFlags(skin.optionFlags() | SkinControl::SkinControls);
    skin.setSkinDialogs(true);
    skin.setEnabled(true);
    skin.applyWindow(&form);
}

void VisitHomePage(const std::function<int()>& draw, const std::function<void(const QString& address)>& openPage,
                   const QString& programFolder)
{
    // draw gives a number from 1 to 100 and only one value opens the page, so with
    // drawOneToHundred about one start in a hundred opens it.
    if (draw() == 7)
        openPage(Product::homePage(programFolder));
}

int drawOneToHundred()
{
    // The seed is whole seconds since midnight, so two draws within the same second give the same
    // number.
    std::minstd_rand generator(
        static_cast<std::minstd_rand::result_type>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // unit gives a value in [0, 1); multiplied by 100 and truncated it becomes 0 to 99, and adding
    // 1 gives 1 to 100. For example, 0.425 becomes 42 and then 43.
    return static_cast<int>(unit(generator) * 100.0) + 1;
}

} // namespace Main
