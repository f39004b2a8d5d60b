#include "common/drawingarea.h"
#include "common/testsupport/pixels.h"

#include <QTest>

class DrawingAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        area = new DrawingArea;
        area->resize(64, 48);
    }
    void cleanup() { delete area; }

    void startsBlank()
    {
        QCOMPARE(ExtentOf(*area, -1), QRect(0, 0, 64, 48));
    }

    void ellipseFillsItsBoxUpToButNotIncludingRightAndBottom_data()
    {
        QTest::addColumn<QRect>("corners"); // x1, y1 as topLeft; x2, y2 as the size fields
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("circle 10") << QRect(10, 10, 20, 20) << QRect(10, 10, 10, 10);
        QTest::newRow("corners swapped") << QRect(20, 20, 10, 10) << QRect(10, 10, 10, 10);
        QTest::newRow("single pixel") << QRect(3, 4, 4, 5) << QRect(3, 4, 1, 1);
        QTest::newRow("tall") << QRect(5, 5, 7, 30) << QRect(5, 5, 2, 25);
        QTest::newRow("cut by the left and top edges") << QRect(-5, -5, 5, 5) << QRect(0, 0, 5, 5);
        QTest::newRow("cut by the right and bottom edges") << QRect(59, 43, 69, 53) << QRect(59, 43, 5, 5);
        QTest::newRow("empty box") << QRect(10, 10, 10, 20) << QRect();
        QTest::newRow("outside") << QRect(100, 100, 110, 110) << QRect();
        QTest::newRow("far beyond an int's reach") << QRect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647)
                                                    << QRect(0, 0, 64, 48);
    }
    void ellipseFillsItsBoxUpToButNotIncludingRightAndBottom()
    {
        QFETCH(QRect, corners);
        QFETCH(QRect, pixels);
        area->SetPenColor(clBlue);
        area->SetBrushColor(clBlue);
        area->Ellipse(corners.left(), corners.top(), corners.width(), corners.height());
        QCOMPARE(ExtentOf(*area, 0x0000FF), pixels);
    }

    void circleIsRoundAndOutlinedInThePenColour()
    {
        area->SetPenColor(clRed);
        area->SetBrushColor(clBlue);
        area->Ellipse(10, 10, 20, 20);
        // Corners of the box stay blank; the middle of each side is outline.
        QCOMPARE(area->pixelAt(10, 10), -1LL);
        QCOMPARE(area->pixelAt(19, 19), -1LL);
        QCOMPARE(area->pixelAt(10, 14), 0xFF0000LL);
        QCOMPARE(area->pixelAt(19, 15), 0xFF0000LL);
        QCOMPARE(area->pixelAt(14, 10), 0xFF0000LL);
        QCOMPARE(area->pixelAt(14, 19), 0xFF0000LL);
        QCOMPARE(area->pixelAt(14, 14), 0x0000FFLL);
        QCOMPARE(area->pixelAt(11, 14), 0x0000FFLL);
        QCOMPARE(ExtentOf(*area, 0x0000FF), QRect(11, 11, 8, 8));
        // Symmetric under both mirrors.
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x) {
                QCOMPARE(area->pixelAt(x, y), area->pixelAt(29 - x, y));
                QCOMPARE(area->pixelAt(x, y), area->pixelAt(x, 29 - y));
            }
    }

    void boxesOfOneWidthAndOtherHeightsEachKeepTheirShape()
    {
        // Next to the left and top walls the field's circles are cut to 9 x 10,
        // 10 x 9 and 9 x 9 boxes, drawn one after another: each must come out
        // as it does on an area that has drawn nothing before.
        const QRect boxes[] = {QRect(0, 0, 9, 10), QRect(12, 0, 9, 9), QRect(24, 0, 10, 9),
                               QRect(36, 0, 10, 10), QRect(48, 0, 10, 9)};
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
            for (int y = box.top(); y <= box.bottom() + 1; ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    QVERIFY2(area->pixelAt(x, y) == fresh.pixelAt(x, y),
                             qPrintable(QStringLiteral("box %1 x %2, pixel (%3, %4)")
                                            .arg(box.width()).arg(box.height()).arg(x).arg(y)));
        }
    }

    void rectangleCoversItsCornersWithAPenOutline()
    {
        area->SetPenColor(clRed);
        area->SetBrushColor(clWhite);
        area->Rectangle(2, 3, 12, 9);
        QCOMPARE(ExtentOf(*area, 0xFF0000), QRect(2, 3, 10, 6));
        QCOMPARE(ExtentOf(*area, 0xFFFFFF), QRect(3, 4, 8, 4));

        area->SetPenColor(clRed);
        area->SetBrushColor(clRed);
        area->Rectangle(0, 0, 1000, 1000);
        QCOMPARE(ExtentOf(*area, 0xFF0000), QRect(0, 0, 64, 48));
    }

    void fillAllAndErase()
    {
        area->SetBrushColor(clWhite);
        area->FillAll();
        QCOMPARE(ExtentOf(*area, 0xFFFFFF), QRect(0, 0, 64, 48));
        area->Erase();
        QCOMPARE(ExtentOf(*area, -1), QRect(0, 0, 64, 48));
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
        area->hide();
        area->show(); // a repaint from scratch, as after being uncovered
        QVERIFY(QTest::qWaitForWindowExposed(area));
        QCOMPARE(area->grab().toImage().pixel(25, 25), qRgb(0, 0, 255));
    }

private:
    DrawingArea *area = nullptr;
};

QTEST_MAIN(DrawingAreaTest)
#include "drawingarea_test.moc"
