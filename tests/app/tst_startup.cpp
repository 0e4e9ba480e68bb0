/*
 * Tests the main window's start-up, Form_Load, and the Main helpers it uses: centring in twips,
 * the draw from 1 to 100 that opens the home page only on 7, the hand cursor read from the program
 * folder, and an optional skin file. The Harness already runs Form_Load once while it is built;
 * tests that need other doubles or files clear what was recorded and call Form_Load again with
 * h.startup. writeCursor makes a cursor file by patching an ICO file written by Qt.
 */
#include "app/mainmodule.h"
#include "form1harness.h"
#include "platform/pointer.h"
#include "platform/qt/qtwidgetpointer.h"
#include "product/product.h"
#include "support/texts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// A cursor file: an icon file whose type says cursor and whose entry holds the hot spot.
void writeCursor(const QString& path, QPoint hotSpot)
{
    // A 32 x 32 picture saved as ICO gives a file with a single directory entry, whose bytes are
    // then patched into a cursor.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    {
        // The buffer lives only in this block, so it is closed before the bytes are patched.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "ICO"));
    }
    // In the ICO header the 16-bit field at offset 2 is the file type: 1 for an icon, 2 for a
    // cursor.
    qToLittleEndian<quint16>(2, bytes.data() + 2);
    // The first directory entry starts at offset 6; in a cursor its fields at 10 and 12, planes
    // and bit count in an icon, hold the hot spot's x and y, little-endian.
    qToLittleEndian<quint16>(quint16(hotSpot.x()), bytes.data() + 10);
    qToLittleEndian<quint16>(quint16(hotSpot.y()), bytes.data() + 12);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void centeredPosition_data();
    void centeredPosition();
    void centresTheWholeWindowAlsoBeforeItIsShown();
    void stepsRunInOrder();
    void handCursorFromTheProgramFolder();
    void noHandCursorIsNoFailure();
    void homePageOnlyOnSeven_data();
    void homePageOnlyOnSeven();
    void drawIsFromOneToHundred();
    void skinFileAppliesTheSkin();
    void noSkinFileKeepsTheDesignedLook();
};

void StartupTest::centeredPosition_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QPointF>("expected");
    // Sizes are in twips, 15 per pixel, so 19200 x 10800 is 1280 x 720; the corner is half the
    // difference: (19200 - 8040) / 2 = 5580 and (10800 - 5295) / 2 = 2752.5.
    QTest::addRow("main window on 1280 x 720") << QSizeF(19200, 10800) << QSizeF(8040, 5295) << QPointF(5580, 2752.5);
    // A window larger than the screen gets a negative corner: (1500 - 3000) / 2 = -750 and (1500 -
    // 1501) / 2 = -0.5, with halves not rounded.
    QTest::addRow("larger than the screen") << QSizeF(1500, 1500) << QSizeF(3000, 1501) << QPointF(-750, -0.5);
}

void StartupTest::centeredPosition()
{
    QFETCH(QSizeF, screen);
    QFETCH(QSizeF, window);
    QFETCH(QPointF, expected);
    QCOMPARE(Main::centeredPosition(screen, window), expected);
}

void StartupTest::stepsRunInOrder()
{
    // The harness runs the whole start-up; its doubles note what the window looked like at each step.
    struct Seen
    {
        QString title;
        int columns;
        bool visible;
    };
    QList<Seen> seen;
    Harness h;
    auto note = [&] { seen.append({h.form->windowTitle(), h.listWidget()->columnCount(), h.form->isVisible()}); };
    // Drops the steps recorded while the harness was built, so only this Form_Load's steps are
    // compared.
    h.startupSteps.clear();
    h.startup.checkOnline = [&] {
        h.startupSteps.append(u"online check"_s);
        note();
    };
    h.startup.drawOneToHundred = [&] {
        h.startupSteps.append(u"draw"_s);
        note();
        // 7 is the draw that opens the home page, so the home page address becomes the third
        // recorded step.
        return 7;
    };
    // A title and column count that Form_Load changes, so each noted state shows whether that
    // change had happened yet.
    h.form->setWindowTitle(u"Form1"_s);
    h.listWidget()->setColumnCount(0);
    h.form->Form_Load(h.startup);
    QCOMPARE(h.startupSteps, QStringList({u"online check"_s, u"draw"_s, Product::homePage(h.programFolder.path())}));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).title, u"Form1"_s); // the caption comes after the online check
    QCOMPARE(seen.at(1).title, u"Quiltpage"_s);
    QCOMPARE(seen.at(1).columns, 0); // the column is the last step
    // Neither double sees the window shown: these steps all run before it appears.
    QVERIFY(!seen.at(0).visible && !seen.at(1).visible);
    QCOMPARE(h.listWidget()->columnCount(), 1);
}

void StartupTest::handCursorFromTheProgramFolder()
{
    Harness h;
    writeCursor(h.programFolder.filePath(u"HAND-M.CUR"_s), QPoint(9, 4));
    h.form->Form_Load(h.startup);
    QtWidgetPointer& pointer = h.form->windowPointer();
    QVERIFY(pointer.hasMouseIcon());
    QCOMPARE(pointer.mousePointer(), int(MousePointer::Default)); // loading it changes no pointer
    // cursorHotSpot reads the hot spot straight from the file, the same 9, 4 that writeCursor put
    // there.
    QCOMPARE(QtWidgetPointer::cursorHotSpot(h.programFolder.filePath(u"HAND-M.CUR"_s)), std::optional(QPoint(9, 4)));
    pointer.setMousePointer(MousePointer::Custom);
    // Only switching to Custom shows the loaded picture, as a bitmap cursor with the file's hot
    // spot.
    QCOMPARE(h.form->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(h.form->cursor().hotSpot(), QPoint(9, 4));
}

void StartupTest::noHandCursorIsNoFailure()
{
    Harness h; // the harness's program folder holds no cursor
    QVERIFY(!h.form->windowPointer().hasMouseIcon());
    QVERIFY(h.boxes.shown.isEmpty());
    // A missing cursor file gives std::nullopt rather than an error.
    QCOMPARE(QtWidgetPointer::cursorHotSpot(h.programFolder.filePath(u"HAND-M.CUR"_s)), std::nullopt);
}

void StartupTest::centresTheWholeWindowAlsoBeforeItIsShown()
{
    Harness h; // Form_Load has centred the window before it was shown
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    QVERIFY(h.form->frameGeometry() != h.form->geometry()); // the frame is known now
    const QPoint offCentre = h.form->frameGeometry().center() - h.form->screen()->geometry().center();
    // Up to 2 pixels in total are allowed for rounding between twips and pixels.
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(u"%1,%2"_s.arg(offCentre.x()).arg(offCentre.y())));
}

void StartupTest::homePageOnlyOnSeven_data()
{
    QTest::addColumn<int>("draw");
    QTest::addColumn<bool>("opens");
    // Rows on both sides of 7 and at both ends of the range.
    QTest::addRow("1") << 1 << false;
    QTest::addRow("6") << 6 << false;
    QTest::addRow("7") << 7 << true;
    QTest::addRow("8") << 8 << false;
    QTest::addRow("100") << 100 << false;
}

void StartupTest::homePageOnlyOnSeven()
{
    QFETCH(int, draw);
    QFETCH(bool, opens);
    QStringList opened;
    // The draw and the opener are passed in, so nothing is really opened; the address is the
    // samples page under the given folder.
    Main::VisitHomePage([draw] { return draw; }, [&](const QString& address) { opened.append(address); },
                        u"/opt/quilt page"_s);
    // The space in the folder name becomes %20 in the file URL.
    QCOMPARE(opened, opens ? QStringList{u"file:///opt/quilt%20page/samples/quiltpage.html"_s} : QStringList{});
}

void StartupTest::drawIsFromOneToHundred()
{
    const int r = Main::drawOneToHundred();
    // One call can only check the range, not how the values are spread.
    QVERIFY2(r >= 1 && r <= 100, qPrintable(QString::number(r)));
}

void StartupTest::skinFileAppliesTheSkin()
{
    Harness h;
    QVERIFY(QDir(h.programFolder.path()).mkdir(u"x"_s));
    // The skin is looked for at x/o.cjs under the program folder.
    const QString skin = h.programFolder.filePath(u"x/o.cjs"_s);
    QFile file(skin);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("QPushButton { color: darkblue; }");
    file.close();
    // Clears the calls made by the harness's own Form_Load, which ran before the file existed.
    h.skin.calls.clear();
    h.form->Form_Load(h.startup);
    // The skin double is loaded with the file's full path and an empty quoted second argument,
    // then set up, and finally applied to Form1, in exactly this order.
    QCOMPARE(h.skin.calls, QStringList({u"load "_s + skin + u" \"\""_s, u"options 65"_s, u"dialogs 1"_s, u"enabled 1"_s,
                                        u"apply Form1"_s}));
    // With a skin, the window's background takes the application's button colour.
    QCOMPARE(h.form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

void StartupTest::noSkinFileKeepsTheDesignedLook()
{
    Harness h;
    QVERIFY(h.skin.calls.isEmpty());
    // Without a skin the window does not fill its own background.
    QVERIFY(!h.form->autoFillBackground());
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
