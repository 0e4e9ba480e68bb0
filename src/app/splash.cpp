/*
 * Shows a splash window with the first picture in the program's Splash folder and a check box that
 * hides the splash at later starts, then hides it again after about four seconds of event
 * processing. SplashShow reads the show-again setting, sizes the window and its label in twips
 * from the picture, and fills the table of border lines that the BorderLines overlay paints. It
 * then shows the window, centres it and waits. The check box writes its state to that same setting
 * as soon as it is clicked.
 */
#include "app/splash.h"

#include "app/mainmodule.h"
#include "platform/eventqueue.h"
#include "platform/failure.h"
#include "platform/fileexists.h"
#include "platform/settingsstore.h"
#include "product/product.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <chrono>

namespace {

// The border, drawn over the picture: the window's own painting would lie beneath it.
class BorderLines final : public QWidget
{
public:
    BorderLines(const std::array<QLine, 4>& lines, QWidget* parent) : QWidget(parent), m_lines(lines)
    {
        // Mouse events pass through the overlay, so the check box beneath it still takes clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::WindowText), 1);
        // A cosmetic pen stays one pixel wide despite the scaling to twips.
        pen.setCosmetic(true);
        painter.setPen(pen);
        // The lines are given in twips.
        painter.scale(1.0 / Main::TwipsPerPixel, 1.0 / Main::TwipsPerPixel);
        for (const QLine& line : m_lines)
            painter.drawLine(line);
    }

private:
    // Holds a reference to the Splash's line table, so lines filled in after construction appear
    // on the next paint.
    const std::array<QLine, 4>& m_lines;
};

} // namespace

Splash::Splash(SettingsStore& settings, EventQueue& events, QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_settings(settings), m_events(events),
      m_programFolder(std::move(programFolder))
{
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Splash"));
    // 4560 by 3030 twips is 304 by 202 pixels; SplashShow replaces this size when a picture is
    // shown.
    setFixedSize(Main::toPixels(4560), Main::toPixels(3030));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(Main::toPixels(120), Main::toPixels(240), Main::toPixels(1215), Main::toPixels(855));
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_check = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    m_check->setObjectName(QStringLiteral("Check1"));
    m_check->setGeometry(Main::toPixels(120), Main::toPixels(1200), Main::toPixels(4215), Main::toPixels(375));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setWeight(QFont::Bold);
    m_check->setFont(font);
    connect(m_check, &QCheckBox::clicked, this, &Splash::Check1_Click);
    m_border = new BorderLines(m_lines, this);
}

QString Splash::picturePath() const
{
    const QString folder = m_programFolder + QStringLiteral("/Splash/");
    // Hidden and system files are not listed; the file system's own order decides.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // With no file in the folder, the folder path itself is returned.
    return names.isEmpty() ? folder : folder + names.first();
}

void Splash::SplashShow()
{
    // A stored value that is no number counts as "0": show.
    const int showAgain = m_settings.value(Product::settingsSection(), showAgainKey(), QStringLiteral("0")).toInt();
    // Any stored non-zero number, such as the check box's "1", skips the splash.
    if (showAgain != 0)
        return;
    const QString path = picturePath();
    if (!Main::FileExists(path))
        return;
    setWindowTitle(Product::title());
    m_image->move(0, 0);
    QPixmap picture;
    // A file that exists but cannot be read as a picture throws instead of being skipped.
    if (!picture.load(path))
        throw Failure(Failure::PathAccess, QStringLiteral("Cannot read the picture %1").arg(path));
    m_image->setPixmap(picture);

    // In twips, as the window is laid out: a strip of 300 below the picture carries the check box.
    const double imageWidth = Main::toTwips(picture.width());
    // For example, a 300 by 200 px picture gives 4500 by 3300 twips, so the window is 300 by 220
    // px.
    const double imageHeight = Main::toTwips(picture.height()) + 300;
    m_image->resize(Main::toPixels(imageWidth), Main::toPixels(imageHeight));
    setFixedSize(Main::toPixels(imageWidth), Main::toPixels(imageHeight));
    // The check box's top goes at h − 375 − 20 twips, so its 375-twip height ends 20 twips above
    // the bottom; for 3300 that is 2905 twips, or 194 px.
    m_check->move(m_check->x(), Main::toPixels(imageHeight - 375 - 20));
    const int w = static_cast<int>(imageWidth);
    const int h = static_cast<int>(imageHeight);
    // The right and bottom lines sit 10 twips inside the edges and every line runs to 10000, past
    // the window's size. For example, with w = 4500 the right line is at 4490 twips, about 299 px.
    m_lines = {QLine(0, 0, 0, 10000), QLine(0, 0, 10000, 0), QLine(w - 10, 0, w - 10, 10000),
               QLine(0, h - 10, 10000, h - 10)};
    // The overlay covers the whole window and is raised above the label, so the border paints over
    // the picture.
    m_border->setGeometry(rect());
    m_border->raise();

    show();
    // Centring after show finds the window visible, so it is centred once with its frame known.
    Main::CenterForm(*this);
    // Pause keeps processing events, so the window paints and the check box responds during the
    // four seconds.
    Pause(4);
    hide();
}

void Splash::Pause(double seconds)
{
    using Clock = std::chrono::steady_clock;
    // The end time is fixed on the steady clock, so changes to the wall clock do not lengthen or
    // shorten the wait.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // An early wake-up from an event only recomputes what is left. Rounding up to whole
    // milliseconds avoids a zero-length wait just before the end.
    for (auto now = Clock::now(); now < end; now = Clock::now())
        m_events.waitForEvents(std::chrono::ceil<std::chrono::milliseconds>(end - now));
}

void Splash::Check1_Click()
{
    // The choice is stored at once on each click, not when the splash closes.
    m_settings.setValue(Product::settingsSection(), showAgainKey(),
                        m_check->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}
