/*
 * Tests the start-up splash window: SplashShow shows a picture from the program folder's Splash
 * folder for at least four seconds, together with a check box, Check1, whose clicks are written to
 * the ShowAgain setting, and shows nothing when that setting or the folder rules it out.
 * SplashHarness gives each test its own temporary program folder, in-memory settings and a
 * scripted event queue; the queue's duringWait hook runs on each wait of the pause, and that is
 * where tests inspect the window and click it. A picture that exists but cannot be read makes
 * SplashShow throw Failure.
 */
#include "app/splash.h"
#include "platform/failure.h"
#include "product/product.h"
#include "support/recorders.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

struct SplashHarness
{
    QTemporaryDir programFolder;
    MemorySettings settings;
    ScriptedEventQueue events;
    // Members are constructed in declaration order, so the folder, settings and event queue all
    // exist before splash is built from them.
    Splash splash{settings, events, programFolder.path()};
    int visibleWaits = 0;

    SplashHarness()
    {
        // The default hook counts the waits during which the splash is visible and sleeps 20 ms
        // per wait.
        events.duringWait = [this] {
            if (splash.isVisible())
                ++visibleWaits;
            // The pause takes its four seconds; no need to spin through them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
    }
    void addPicture(const QString& name, QSize size)
    {
        // mkpath also succeeds when the Splash folder already exists, so several pictures can be
        // added.
        QDir(programFolder.path()).mkpath(u"Splash"_s);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(programFolder.filePath(u"Splash/"_s + name), "PNG"));
    }
    // Gives an empty string while ShowAgain has never been stored.
    QString showAgain() const { return settings.values.value(Product::settingsSection() + u"/ShowAgain"_s); }
};

} // namespace

class SplashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsThePictureForFourSeconds();
    void tickingAndClearingDuringThePause();
    void noSplashWhenTurnedOff_data();
    void noSplashWhenTurnedOff();
    void nonNumberShowAgainCountsAsShow();
    void unreadablePictureFails();
};

void SplashTest::showsThePictureForFourSeconds()
{
    SplashHarness h;
    h.addPicture(u"picture.png"_s, QSize(200, 100));
    QSize sizeShown;
    QRect checkShown;
    QImage shown;
    // Replaces the default hook to capture the window's size, image and check box place while it
    // is up; adding the bool keeps visibleWaits counting.
    h.events.duringWait = [&] {
        sizeShown = h.splash.size();
        shown = h.splash.grab().toImage();
        checkShown = h.splash.findChild<QCheckBox*>(u"Check1"_s)->geometry();
        h.visibleWaits += h.splash.isVisible();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    QElapsedTimer clock;
    clock.start();
    h.splash.SplashShow();
    // The pause is measured in real time, so it lasts at least 4000 ms even though each wait
    // sleeps only 20 ms.
    QVERIFY(clock.elapsed() >= 4000);
    QVERIFY(h.visibleWaits > 0);
    QVERIFY(!h.splash.isVisible()); // hidden, not destroyed
    QCOMPARE(h.splash.windowTitle(), u"Quiltpage"_s);
    // 200 x 100 pixels are 3000 x 1500 twips; the window is 300 twips taller.
    QCOMPARE(sizeShown, QSize(200, 120));
    // The expected top is a twip value over 15 twips per pixel: (1800 - 375 - 20) / 15 = 93.67,
    // rounded to 94.
    QCOMPARE(checkShown.top(), qRound((1800 - 375 - 20) / 15.0));
    QCOMPARE(h.splash.findChild<QLabel*>(u"Image1"_s)->pos(), QPoint(0, 0));
    const auto& lines = h.splash.borderLines();
    // The border lines are in twips and run to 10000, beyond the 3000 x 1800 twip window.
    QCOMPARE(lines[0], QLine(0, 0, 0, 10000));
    QCOMPARE(lines[1], QLine(0, 0, 10000, 0));
    // 2990 twips / 15 = 199.3, the last pixel column of the 200-pixel picture; 1790 twips is
    // likewise pixel row 119 of 120.
    QCOMPARE(lines[2], QLine(2990, 0, 2990, 10000));
    QCOMPARE(lines[3], QLine(0, 1790, 10000, 1790));
    // The border is drawn over the picture: left, top, right (at 2990 twips, pixel 199), bottom.
    const QRgb border = h.splash.palette().color(QPalette::WindowText).rgb();
    for (const QPoint pixel : {QPoint(0, 50), QPoint(100, 0), QPoint(199, 50), QPoint(100, 119)})
        QVERIFY2(shown.pixel(pixel) == border, qPrintable(u"%1,%2"_s.arg(pixel.x()).arg(pixel.y())));
}

void SplashTest::tickingAndClearingDuringThePause()
{
    SplashHarness h;
    h.addPicture(u"picture.png"_s, QSize(120, 80));
    int wait = 0;
    h.events.duringWait = [&] {
        auto* box = h.splash.findChild<QCheckBox*>(u"Check1"_s);
        // The first two waits click the box: on, then off again.
        if (wait == 0 || wait == 1)
            box->click();
        if (wait == 0)
            QCOMPARE(h.showAgain(), u"1"_s); // stored at once
        ++wait;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    h.splash.SplashShow();
    // Each click is written at once, so both values appear, in order.
    QCOMPARE(h.settings.writes, QStringList({u"1"_s, u"0"_s}));
    QCOMPARE(h.showAgain(), u"0"_s);
}

void SplashTest::noSplashWhenTurnedOff_data()
{
    QTest::addColumn<QString>("showAgain"); // empty: not stored
    QTest::addColumn<QString>("picture");   // empty: no Splash folder
    // "1" stored as ShowAgain turns the splash off even though a picture is present.
    QTest::addRow("turned off") << u"1"_s << u"picture.png"_s;
    QTest::addRow("no folder") << QString() << QString();
    // In this table "-" stands for an empty Splash folder.
    QTest::addRow("empty folder") << QString() << u"-"_s;
    // A file whose name starts with a dot does not count as a picture.
    QTest::addRow("hidden file only") << QString() << u".hidden.png"_s;
}

void SplashTest::noSplashWhenTurnedOff()
{
    QFETCH(QString, showAgain);
    QFETCH(QString, picture);
    SplashHarness h;
    if (!showAgain.isEmpty())
        h.settings.values.insert(Product::settingsSection() + u"/ShowAgain"_s, showAgain);
    if (picture == u"-"_s)
        QVERIFY(QDir(h.programFolder.path()).mkdir(u"Splash"_s));
    else if (!picture.isEmpty())
        h.addPicture(picture, QSize(50, 50));
    h.splash.SplashShow();
    // Not a single wait means the pause never began.
    QCOMPARE(h.events.waits, 0);
    QVERIFY(!h.splash.isVisible());
    QVERIFY(h.settings.writes.isEmpty());
}

void SplashTest::nonNumberShowAgainCountsAsShow()
{
    SplashHarness h;
    // A value that is not a number counts as showing the splash again.
    h.settings.values.insert(Product::settingsSection() + u"/ShowAgain"_s, u"yes please"_s);
    h.addPicture(u"picture.png"_s, QSize(40, 40));
    h.splash.SplashShow();
    QVERIFY(h.visibleWaits > 0);
}

void SplashTest::unreadablePictureFails()
{
    SplashHarness h;
    QVERIFY(QDir(h.programFolder.path()).mkdir(u"Splash"_s));
    QFile file(h.programFolder.filePath(u"Splash/broken.png"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // Unlike a missing or hidden picture, which quietly means no splash, a file that is present
    // but unreadable throws.
    QVERIFY_THROWS_EXCEPTION(Failure, h.splash.SplashShow());
}

QTEST_MAIN(SplashTest)
#include "tst_splash.moc"
