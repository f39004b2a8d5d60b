/*
 * Compares grabbed pictures of two plots: one that was already drawn and is then changed, and one
 * that gets the same settings before its first drawing. setUp gives both the same size, curves,
 * points and axes, so a difference points to something the first plot kept from an earlier
 * drawing. One test applies a single change per data row, the other changes axes and points over
 * several repaints.
 */
#include "common/plotwidget.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace {

using Change = std::function<void(PlotWidget &)>;

// A plot of two lines on fixed axes, at a fixed size.
void setUp(PlotWidget &plot)
{
    plot.resize(420, 280);
    plot.AddCurve(QStringLiteral("a"), Qt::blue);
    plot.AddCurve(QStringLiteral("b"), Qt::red, true);
    // SetPoints picks a curve by its index, so both curves have to be added before this.
    plot.SetPoints(0, {{0, 0}, {5, 8}, {10, 3}});
    plot.SetPoints(1, {{1, 1}, {9, 9}});
    plot.SetAxes({QStringLiteral("x"), false, 0, 10}, {QStringLiteral("y"), false, 0, 10});
}

} // namespace

// Lets a Change travel through the test table as a column value. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Change)

class PlotWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    // What is drawn once the plot changed is what a new plot, made with the
    // change from the start, draws: nothing kept from before the change shows.
    void aChangeIsDrawnAsANewPlotDrawsIt_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("title") << Change([](PlotWidget &p) { p.SetTitle(QStringLiteral("another title")); });
        QTest::newRow("x range") << Change([](PlotWidget &p) {
            p.SetAxes({QStringLiteral("x"), false, 0, 20}, p.YAxis());
        });
        // The range starts at 0.1 because zero has no logarithm.
        QTest::newRow("y axis logarithmic") << Change([](PlotWidget &p) {
            p.SetAxes(p.XAxis(), {QStringLiteral("y"), true, 0.1, 100});
        });
        QTest::newRow("y title") << Change([](PlotWidget &p) {
            p.SetAxes(p.XAxis(), {QStringLiteral("another y"), false, 0, 10});
        });
        QTest::newRow("legend hidden") << Change([](PlotWidget &p) { p.SetLegendVisible(false); });
        QTest::newRow("curve added") << Change([](PlotWidget &p) { p.AddCurve(QStringLiteral("c"), Qt::green); });
        QTest::newRow("points only") << Change([](PlotWidget &p) { p.SetPoints(0, {{0, 10}, {10, 0}}); });
        QTest::newRow("size") << Change([](PlotWidget &p) { p.resize(500, 300); });
        QTest::newRow("font") << Change([](PlotWidget &p) {
            QFont font = p.font();
            font.setPointSizeF(font.pointSizeF() * 1.5);
            p.setFont(font);
        });
        QTest::newRow("palette") << Change([](PlotWidget &p) {
            QPalette palette = p.palette();
            palette.setColor(QPalette::Base, Qt::yellow);
            palette.setColor(QPalette::Text, Qt::darkRed);
            p.setPalette(palette);
        });
    }
    void aChangeIsDrawnAsANewPlotDrawsIt()
    {
        QFETCH(Change, change);
        PlotWidget drawn(QStringLiteral("title"));
        setUp(drawn);
        // This grab makes the plot draw once before the change; without it both pictures would be
        // first drawings and the comparison would prove nothing.
        const QImage before = drawn.grab().toImage();
        change(drawn);
        const QImage after = drawn.grab().toImage();
        QVERIFY2(after != before, "the change must show");

        PlotWidget fresh(QStringLiteral("title"));
        setUp(fresh);
        change(fresh);
        QCOMPARE(after, fresh.grab().toImage());
    }

    // Axes that change at every repaint, as the energy's tick axis does, and
    // then stay: each picture is the one a new plot draws.
    void axesChangingAtEveryRepaintAndThenStaying()
    {
        PlotWidget drawn(QStringLiteral("title"));
        setUp(drawn);
        // The first three values move the axis, the repeated 40 sets the same range again, so both
        // a changed and an unchanged axis are drawn.
        for (const double last : {20.0, 30.0, 40.0, 40.0, 40.0}) {
            drawn.SetAxes({QStringLiteral("x"), false, 0, last}, drawn.YAxis());
            drawn.SetPoints(0, {{0, 0}, {last, 10}});
            PlotWidget fresh(QStringLiteral("title"));
            setUp(fresh);
            fresh.SetAxes(drawn.XAxis(), drawn.YAxis());
            fresh.SetPoints(0, drawn.CurveAt(0).points);
            QCOMPARE(drawn.grab().toImage(), fresh.grab().toImage());
        }
    }
};

QTEST_MAIN(PlotWidgetTest)
#include "plotwidget_test.moc"
