#include "common/drawingarea.h"
#include "common/testsupport/expectations/hashing.h"
#include "common/testsupport/window/pixels.h"

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

namespace {

// The image's pixels, row by row.
quint64 imageHash(const QImage &image)
{
    // QImage::pixel gives the colour whatever the storage format, so padding bytes at the end of a
    // line never enter the hash. The loops walk device pixels, so the value depends on the
    // screen's scale.
    TestHash hash;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hash.Add(static_cast<std::uint32_t>(image.pixel(x, y)));
    return hash.Value();
}

// The regions of the paint events a widget receives.
class PaintRegions : public QObject
{
public:
    // Paint events from before the construction are not logged, so a test settles the first paint
    // and then creates this. Qt drops the filter when the object is destroyed.
    explicit PaintRegions(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

} // namespace

// The area stamps circles by the fastest path there is: the tests run once
// as they are, and once more with the literal paths forced, row by row
// (drawingarea_test_literal).
class DrawingAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInfo("stamping circles by the %s path",
              CircleRaster::Fastest() == CircleRaster::StampPath::Avx ? "AVX" : "row by row");
    }
    void init()
    {
        area = new DrawingArea;
        area->resize(64, 48);
    }
    void cleanup() { delete area; }

    void startsBlank() { QCOMPARE(ExtentOfColour(*area, Blank), QRect(0, 0, 64, 48)); }

    void ellipseFillsItsBoxUpToButNotIncludingRightAndBottom_data()
    {
        QTest::addColumn<QRect>("corners"); // x1, y1 as topLeft; x2, y2 as the size fields
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("circle 10") << QRect(10, 10, 20, 20) << QRect(10, 10, 10, 10);
        QTest::newRow("corners swapped") << QRect(20, 20, 10, 10) << QRect(10, 10, 10, 10);
        QTest::newRow("single pixel") << QRect(3, 4, 4, 5) << QRect(3, 4, 1, 1);
        QTest::newRow("tall") << QRect(5, 5, 7, 30) << QRect(5, 5, 2, 25);
        // From -5 to 5, columns and rows 0 to 4 are left, 5 each way. In the next case 59 to 69 is
        // cut at 64 and 43 to 53 at 48, again 5 by 5.
        QTest::newRow("cut by the left and top edges") << QRect(-5, -5, 5, 5) << QRect(0, 0, 5, 5);
        QTest::newRow("cut by the right and bottom edges") << QRect(59, 43, 69, 53) << QRect(59, 43, 5, 5);
        QTest::newRow("empty box") << QRect(10, 10, 10, 20) << QRect();
        QTest::newRow("outside") << QRect(100, 100, 110, 110) << QRect();
        // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
        // literal. The box is 4294967295 wide, more than an int can hold. The QRect itself does
        // not overflow: it stores right as -2147483648 + 2147483647 - 1 = -2, and width() gives
        // 2147483647 back.
        QTest::newRow("far beyond an int's reach")
            << QRect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647) << QRect(0, 0, 64, 48);
    }
    void ellipseFillsItsBoxUpToButNotIncludingRightAndBottom()
    {
        QFETCH(QRect, corners);
        QFETCH(QRect, pixels);
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        area->Ellipse(corners.left(), corners.top(), corners.width(), corners.height());
        QCOMPARE(ExtentOfColour(*area, clBlue), pixels);
    }

    void circleIsRoundAndOutlinedInThePenColour()
    {
        area->SetPenColor(clRed);
        area->SetBrushColor(clBlue);
        area->Ellipse(10, 10, 20, 20);
        // Corners of the box stay blank; the middle of each side is outline.
        QCOMPARE(PixelAt(*area, 10, 10), Blank);
        QCOMPARE(PixelAt(*area, 19, 19), Blank);
        QCOMPARE(PixelAt(*area, 10, 14), clRed);
        QCOMPARE(PixelAt(*area, 19, 15), clRed);
        QCOMPARE(PixelAt(*area, 14, 10), clRed);
        QCOMPARE(PixelAt(*area, 14, 19), clRed);
        QCOMPARE(PixelAt(*area, 14, 14), clBlue);
        QCOMPARE(PixelAt(*area, 11, 14), clBlue);
        // The box covers 10 to 19; one pixel of outline on each side leaves 11 to 18, which is 8.
        QCOMPARE(ExtentOfColour(*area, clBlue), QRect(11, 11, 8, 8));
        // Symmetric under both mirrors.
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x) {
                // The first and last column add up to 10 + 19 = 29, so 29 - x swaps 10 with 19 and
                // 14 with 15.
                QCOMPARE(PixelAt(*area, x, y), PixelAt(*area, 29 - x, y));
                QCOMPARE(PixelAt(*area, x, y), PixelAt(*area, x, 29 - y));
            }
    }

    void oneColourCirclesCoverTheOutlinedShape_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QPoint>("at");
        // Rows of 1..3, 4..16 and more pixels take different paths.
        for (int size : {1, 3, 4, 5, 8, 10, 11, 16, 17, 24}) {
            QTest::addRow("%d inside", size) << size << QPoint(20, 10);
            // Integer division: size 5 starts at -2 and shows its last 3 columns; in the bottom
            // case it starts at 48 - 2 = 46 and shows its first 2 rows.
            QTest::addRow("%d cut by the left edge", size) << size << QPoint(-size / 2, 10);
            QTest::addRow("%d cut by the bottom edge", size) << size << QPoint(30, 48 - size / 2);
        }
    }
    void oneColourCirclesCoverTheOutlinedShape()
    {
        QFETCH(int, size);
        QFETCH(QPoint, at);
        DrawingArea outlined;
        outlined.resize(area->size());
        outlined.SetPenColor(clRed);
        outlined.SetBrushColor(clBlue);
        outlined.Ellipse(at.x(), at.y(), at.x() + size, at.y() + size);
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        area->Ellipse(at.x(), at.y(), at.x() + size, at.y() + size);
        // In the reference, pen and brush pixels both count as covered; the one-colour circle must
        // be blue on exactly those, so a hole and a stray pixel both fail.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                QVERIFY2((PixelAt(*area, x, y) == clBlue) == (PixelAt(outlined, x, y) != Blank),
                         qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
    }

    void prefetchDrawsNothing_data()
    {
        QTest::addColumn<QRect>("corners"); // x1, y1 as topLeft; x2, y2 as the size fields
        QTest::newRow("inside") << QRect(10, 10, 20, 20);
        QTest::newRow("corners swapped") << QRect(20, 20, 10, 10);
        QTest::newRow("cut by the edges") << QRect(-5, -5, 70, 60);
        QTest::newRow("outside") << QRect(100, 100, 110, 110);
        // This box and the next miss the area along one axis while the other is in range, so a
        // check of one axis alone would not turn them away.
        QTest::newRow("below, within the columns") << QRect(10, 100, 20, 110);
        QTest::newRow("right of it, within the rows") << QRect(100, 10, 110, 20);
        QTest::newRow("far beyond an int's reach") << QRect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);
    }
    void prefetchDrawsNothing()
    {
        QFETCH(QRect, corners);
        area->SetBrushColor(clWhite);
        area->FillAll();
        const quint64 before = imageHash(area->image());
        area->Prefetch(corners.left(), corners.top(), corners.width(), corners.height());
        QCOMPARE(imageHash(area->image()), before);
    }

    // Neighbours in the list share a width but not a height: 9 x 10 then 9 x 9, 10 x 9 then 10 x
    // 10, and 10 x 9 once more. A shape remembered by width alone would come out wrong.
    void boxesOfOneWidthAndOtherHeightsEachKeepTheirShape()
    {
        // Next to the left and top walls the field's circles are cut to 9 x 10,
        // 10 x 9 and 9 x 9 boxes, drawn one after another: each must come out
        // as it does on an area that has drawn nothing before.
        const QRect boxes[] = {QRect(0, 0, 9, 10), QRect(12, 0, 9, 9), QRect(24, 0, 10, 9), QRect(36, 0, 10, 10),
                               QRect(48, 0, 10, 9)};
        area->SetPenColor(clRed);
        area->SetBrushColor(clBlue);
        for (const QRect &box : boxes)
            area->Ellipse(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
        for (const QRect &box : boxes) {
            DrawingArea fresh;
            fresh.resize(area->size());
            fresh.SetPenColor(clRed);
            fresh.SetBrushColor(clBlue);
            fresh.Ellipse(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
            // Goes one row below the box: a 10-row shape left over from an earlier box would put
            // pixels there when a 9-row one is due.
            for (int y = box.top(); y <= box.bottom() + 1; ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    QVERIFY2(PixelAt(*area, x, y) == PixelAt(fresh, x, y),
                             qPrintable(QStringLiteral("box %1 x %2, pixel (%3, %4)")
                                            .arg(box.width())
                                            .arg(box.height())
                                            .arg(x)
                                            .arg(y)));
        }
    }

    void frameAtTheScreensResolution()
    {
        // Circles of the field's size, some cut by the edges, outlined in
        // another colour, on a background and a rectangle: a frame with every
        // kind of edge the programs draw.
        area->SetBrushColor(clWhite);
        area->FillAll();
        area->SetPenColor(clRed);
        area->SetBrushColor(clWhite);
        area->Rectangle(30, 2, 60, 20);
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        for (const QRect &box : {QRect(-4, 10, 10, 10), QRect(20, -3, 10, 10), QRect(40, 30, 10, 10),
                                 QRect(0, 0, 9, 10), QRect(58, 42, 10, 10)})
            area->Ellipse(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
        area->SetPenColor(clRed);
        area->Ellipse(8, 24, 28, 44);

        const qreal scale = area->devicePixelRatioF();
        const QImage &image = area->image();
        // The hash takes in each pixel, and both stamp paths have to reach the same value. A
        // deliberate change to the picture needs a new constant. The checks further down are
        // worked out for a scale of 2, and other scales fail at the next comparison.
        if (scale == 1) {
            // Pixel for pixel what the area drew before it followed the scale.
            QCOMPARE(imageHash(image), Q_UINT64_C(0x0e3854f388204159));
            return;
        }
        QCOMPARE(scale, 2.0);
        QCOMPARE(image.size(), QSize(128, 96));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        // The same logical geometry: the large circle's box is (8, 24)..(28, 44).
        QCOMPARE(ExtentOfColour(*area, clBlue, QRect(6, 22, 24, 24)), QRect(9, 25, 18, 18));
        // Its outline is one logical pixel, two device pixels, thick.
        const auto device = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
        // In device pixels the large circle's box runs from 16 to 56 across and from 48 to 88
        // down, so row 68 = 48 + 20 is the first of its lower half. The outline takes columns 16
        // and 17, and the brush begins at 18.
        QCOMPARE(device(16, 68), 0xFF0000u); // left end of the middle row
        QCOMPARE(device(17, 68), 0xFF0000u);
        QCOMPARE(device(18, 68), 0x0000FFu);
        // Its edge follows device pixels: not every 2 x 2 block is one colour.
        bool finerThanLogical = false;
        // A circle drawn at 64 x 48 and scaled up would fill each 2 x 2 block with one colour.
        // Steps of 2 from the even corner (16, 48) keep the blocks on logical pixels, and one
        // mixed block is enough.
        for (int y = 48; y < 88 && !finerThanLogical; y += 2)
            for (int x = 16; x < 56 && !finerThanLogical; x += 2)
                finerThanLogical = image.pixel(x, y) != image.pixel(x + 1, y)
                                   || image.pixel(x, y) != image.pixel(x, y + 1)
                                   || image.pixel(x, y) != image.pixel(x + 1, y + 1);
        QVERIFY(finerThanLogical);

        // And the screen shows it at that resolution.
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        area->Flush();
        // QTRY_COMPARE keeps the event loop going until the outline pixel is red or the time runs
        // out, so the full comparison after it need not wait.
        QTRY_COMPARE(area->grab().toImage().pixel(17, 68), qRgb(255, 0, 0));
        const QImage screen = area->grab().toImage();
        QCOMPARE(screen.size(), image.size());
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                QCOMPARE(screen.pixel(x, y), image.pixel(x, y));
    }

    void rectangleCoversItsCornersWithAPenOutline()
    {
        area->SetPenColor(clRed);
        area->SetBrushColor(clWhite);
        area->Rectangle(2, 3, 12, 9);
        // The far corner is exclusive: 12 - 2 = 10 columns and 9 - 3 = 6 rows. One pixel of
        // outline on each side leaves 8 x 4 for the brush.
        QCOMPARE(ExtentOfColour(*area, clRed), QRect(2, 3, 10, 6));
        QCOMPARE(ExtentOfColour(*area, clWhite), QRect(3, 4, 8, 4));

        area->SetPenColor(clRed);
        area->SetBrushColor(clRed);
        area->Rectangle(0, 0, 1000, 1000);
        QCOMPARE(ExtentOfColour(*area, clRed), QRect(0, 0, 64, 48));
    }

    void fillAllAndErase()
    {
        area->SetBrushColor(clWhite);
        area->FillAll();
        QCOMPARE(ExtentOfColour(*area, clWhite), QRect(0, 0, 64, 48));
        area->Erase();
        QCOMPARE(ExtentOfColour(*area, Blank), QRect(0, 0, 64, 48));
    }

    void aCopyOfTheImageKeepsWhatItShowed_data()
    {
        // The numbers select the case in the switch of the test below. A row without a matching
        // case would draw nothing and fail the check that the area's hash has changed.
        QTest::addColumn<int>("operation");
        QTest::newRow("one-colour circle") << 0;
        QTest::newRow("outlined circle") << 1;
        QTest::newRow("circle cut by an edge") << 2;
        QTest::newRow("rectangle") << 3;
        QTest::newRow("fill all") << 4;
        QTest::newRow("erase") << 5;
    }
    void aCopyOfTheImageKeepsWhatItShowed()
    {
        // The area keeps writing to its pixels between operations; a copy
        // taken meanwhile must not see what it draws next.
        QFETCH(int, operation);
        area->SetBrushColor(clWhite);
        area->FillAll();
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        area->Ellipse(2, 2, 12, 12);
        // Copying a QImage shares its pixels until one side detaches, so this is no separate
        // snapshot yet. The test passes if the area parts from the shared data before it writes
        // again.
        const QImage copy = area->image();
        const quint64 before = imageHash(copy);
        switch (operation) {
        case 0: area->Ellipse(30, 20, 40, 30); break;
        case 1:
            area->SetPenColor(clRed);
            area->Ellipse(30, 20, 40, 30);
            break;
        case 2: area->Ellipse(-5, 20, 5, 30); break;
        case 3: area->Rectangle(30, 20, 40, 30); break;
        case 4:
            area->SetBrushColor(clRed);
            area->FillAll();
            break;
        case 5: area->Erase(); break;
        }
        QCOMPARE(imageHash(copy), before);
        // Makes sure the operation did draw; without this the copy could match simply because
        // nothing had happened.
        QVERIFY(imageHash(area->image()) != before);
        // And drawing goes on into the area's own pixels.
        area->SetPenColor(clRed);
        area->SetBrushColor(clRed);
        area->Ellipse(50, 30, 60, 40);
        QCOMPARE(PixelAt(*area, 55, 35), clRed);
        QCOMPARE(imageHash(copy), before);
    }

    void theScreenShowsTheImageAfterAFlushAndAfterBeingUncovered()
    {
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        area->SetBrushColor(clRed);
        area->FillAll();
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        area->Ellipse(20, 20, 30, 30);
        area->Flush();
        QTRY_COMPARE(area->grab().toImage().pixel(25, 25), qRgb(0, 0, 255));
        QCOMPARE(area->grab().toImage().pixel(5, 5), qRgb(255, 0, 0));
        // No Flush comes after the second show, so the pixels checked next must come from the kept
        // image, not from newly drawn parts.
        area->hide();
        area->show(); // a repaint from scratch, as after being uncovered
        QVERIFY(QTest::qWaitForWindowExposed(area));
        QCOMPARE(area->grab().toImage().pixel(25, 25), qRgb(0, 0, 255));
    }

    void aFlushRepaintsExactlyWhatWasDrawn_data()
    {
        QTest::addColumn<QList<QRect>>("boxes"); // ellipses drawn, as x1, y1, x2, y2 in a rect's four ints
        QTest::addColumn<QRect>("repainted");
        QTest::newRow("one circle") << QList<QRect>{QRect(QPoint(20, 20), QPoint(30, 30))} << QRect(20, 20, 10, 10);
        QTest::newRow("corners given in reverse")
            << QList<QRect>{QRect(QPoint(30, 30), QPoint(20, 20))} << QRect(20, 20, 10, 10);
        // Left 2 to right 50 gives 48 columns, top 3 to bottom 44 gives 41 rows; the gap between
        // the circles is repainted as well.
        QTest::newRow("two circles: the box round both")
            << QList<QRect>{QRect(QPoint(2, 3), QPoint(8, 9)), QRect(QPoint(40, 30), QPoint(50, 44))}
            << QRect(2, 3, 48, 41);
        QTest::newRow("clipped at the left and bottom edges")
            << QList<QRect>{QRect(QPoint(-5, 40), QPoint(5, 50))} << QRect(0, 40, 5, 8);
    }
    void aFlushRepaintsExactlyWhatWasDrawn()
    {
        QFETCH(QList<QRect>, boxes);
        QFETCH(QRect, repainted);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        area->Flush(); // nothing drawn yet: nothing to repaint
        // Lets the paint from show() go by before the log starts, or it would be counted as one
        // caused by the drawing.
        QCoreApplication::processEvents();
        PaintRegions log(area);
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        for (const QRect &b : boxes) // QRect(QPoint, QPoint) keeps the corners as given
            area->Ellipse(b.left(), b.top(), b.right(), b.bottom());
        // Gives a repaint asked for by the drawing itself the chance to arrive; without this turn
        // of the event loop the count could be 0 in any case.
        QCoreApplication::processEvents();
        QCOMPARE(log.regions.size(), 0); // drawing alone repaints nothing
        area->Flush();
        QTRY_COMPARE(log.regions.size(), 1);
        QCOMPARE(log.regions.first(), QRegion(repainted));
        area->Flush(); // and a second flush, with nothing drawn since, none
        QCoreApplication::processEvents();
        QCOMPARE(log.regions.size(), 1);
    }

    void aFlushRepaintsAllOfACircleOfTheSizeKept_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QPoint>("at");
        // Rows of up to 8 pixels, rows past 8 between narrow ones, rows of 16:
        // each kind of stamp, inside and flush with the right and bottom edges.
        for (int size : {8, 10, 16}) {
            QTest::addRow("%d inside", size) << size << QPoint(30, 20);
            QTest::addRow("%d at the bottom right corner", size) << size << QPoint(64 - size, 48 - size);
        }
    }
    void aFlushRepaintsAllOfACircleOfTheSizeKept()
    {
        // The second circle of a size in one colour is stamped: the screen
        // must still get every column and row of it.
        QFETCH(int, size);
        QFETCH(QPoint, at);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        area->Ellipse(2, 2, 2 + size, 2 + size); // keeps the shape
        area->Flush();
        QCoreApplication::processEvents();
        PaintRegions log(area);
        area->Ellipse(at.x(), at.y(), at.x() + size, at.y() + size);
        const QRect box(at, QSize(size, size));
        QCOMPARE(ExtentOfColour(*area, clBlue, box), box);
        area->Flush();
        QTRY_COMPARE(log.regions.size(), 1);
        QCOMPARE(log.regions.first(), QRegion(box));
    }

private:
    DrawingArea *area = nullptr;
};

QTEST_MAIN(DrawingAreaTest)
#include "drawingarea_test.moc"
