#include "common/measurementswindowbase.h"
#include "common/plotwidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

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

// What a label says, read back: its value and its notation ("decimal" with
// its count of decimals, or "power" of ten with those of its mantissa);
// nothing for any other text. "0" is written alike in every notation.
struct Reading
{
    double value = 0;
    QString notation;
};

std::optional<Reading> read(QString text)
{
    text.replace(QChar(0x2212), u'-');
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+(?:\\.([0-9]+))?$"));
    static const QRegularExpression power(
        QStringLiteral("^(?:(-?[0-9]+(?:\\.([0-9]+))?)\u00B7)?10(\u207B?[\u2070\u00B9\u00B2\u00B3\u2074-\u2079]+)$"));
    if (text == QStringLiteral("0"))
        return Reading{0, QString()};
    if (const auto match = decimal.match(text); match.hasMatch())
        return Reading{text.toDouble(), QStringLiteral("decimal %1").arg(match.captured(1).size())};
    const auto match = power.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString exponent;
    for (const QChar c : match.captured(3)) {
        static const QString superscripts =
            QStringLiteral("\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079");
        exponent += c == QChar(0x207B) ? QChar(u'-') : QChar(char16_t(u'0' + superscripts.indexOf(c)));
    }
    const QString mantissa = match.captured(1).isEmpty() ? QStringLiteral("1") : match.captured(1);
    return Reading{(mantissa + u'e' + exponent).toDouble(), QStringLiteral("power %1").arg(match.captured(2).size())};
}

// Whether two rectangles are at least gap apart, across or along.
bool apart(const QRectF &a, const QRectF &b, double gap)
{
    return a.right() + gap <= b.left() || b.right() + gap <= a.left() || a.bottom() + gap <= b.top()
           || b.bottom() + gap <= a.top();
}

// Where a value lies along an axis, 0 at its minimum and 1 at its maximum.
double along(const AxisSpec &axis, double v)
{
    return axis.log ? (std::log10(v) - std::log10(axis.min)) / (std::log10(axis.max) - std::log10(axis.min))
                    : (v - axis.min) / (axis.max - axis.min);
}

// Checks the labels of one axis: inside [-before, length + after], apart,
// each at its tick, each text whole and reading as its value, within the
// axis, all in one notation; on a logarithmic axis labelled at whole
// decades, evenly, at multiples of the step.
void checkAxisLabels(const AxisSpec &axis, Qt::Orientation orientation, double length, double before, double after,
                     const std::vector<TickLabel> &labels)
{
    const bool horizontal = orientation == Qt::Horizontal;
    QString notation;
    std::vector<double> decades;
    bool wholeDecades = true;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const TickLabel &label = labels[k];
        const QByteArray what = QStringLiteral("label '%1' at %2, %3 of %4 px")
                                    .arg(label.text)
                                    .arg(label.rect.x())
                                    .arg(label.rect.y())
                                    .arg(length)
                                    .toUtf8();
        const double start = horizontal ? label.rect.left() : label.rect.top();
        const double end = horizontal ? label.rect.right() : label.rect.bottom();
        QVERIFY2(start >= -before && end <= length + after, what);
        const double tick = horizontal ? along(axis, label.value) * length : (1 - along(axis, label.value)) * length;
        QVERIFY2(start <= tick + 0.5 && tick - 0.5 <= end, what);
        for (std::size_t j = 0; j < k; ++j)
            QVERIFY2(apart(labels[j].rect, label.rect, 2), what + " touches '" + labels[j].text.toUtf8() + "'");

        const std::optional<Reading> reading = read(label.text);
        QVERIFY2(reading, what);
        QVERIFY2(std::abs(reading->value - label.value) <= 1e-9 * std::abs(label.value), what);
        const double scale = axis.log ? 1 : std::max(std::abs(axis.min), std::abs(axis.max));
        QVERIFY2(label.value >= axis.min - 1e-9 * scale && label.value <= axis.max + 1e-9 * scale, what);
        if (!reading->notation.isEmpty()) {
            if (notation.isEmpty())
                notation = reading->notation;
            QVERIFY2(reading->notation == notation, what + " is not in " + notation.toUtf8());
        }
        const double decade = std::round(std::log10(label.value));
        wholeDecades = wholeDecades && axis.log && std::abs(std::log10(label.value) - decade) < 1e-9;
        decades.push_back(decade);
    }
    if (wholeDecades && decades.size() >= 3) {
        const double step = decades[1] - decades[0];
        for (std::size_t k = 1; k < decades.size(); ++k) {
            QCOMPARE(decades[k] - decades[k - 1], step);
            QCOMPARE(std::fmod(decades[k], step), 0.0);
        }
    }
}

// A measurements window of one plot and one label.
class Window : public MeasurementsWindowBase
{
public:
    Window()
    {
        Plot = new PlotWidget(QStringLiteral("plot"), this);
        Label = new QLabel(QStringLiteral("label"), this);
        LayOut({Plot, Label}, QStringLiteral("test.csv"));
    }
    QString Csv() const override { return {}; }
    PlotWidget *Plot;
    QLabel *Label;
};

QFont scaled(QFont font, double scale)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The pixel of the widget where the plot draws a value, on its axes as drawn.
QPoint pixelOf(const PlotWidget &plot, QPointF value)
{
    const QRect area = plot.LaidOut().plot;
    return QPoint(static_cast<int>(std::lround(area.left() + along(plot.ShownXAxis(), value.x()) * area.width())),
                  static_cast<int>(std::lround(area.bottom() - along(plot.ShownYAxis(), value.y()) * area.height())));
}

// An axis's span where the view moves it: in decades on a logarithmic one.
double span(const AxisSpec &axis)
{
    return axis.log ? std::log10(axis.max) - std::log10(axis.min) : axis.max - axis.min;
}

// Whether two values along an axis lie within a fraction of its span apart.
bool near(const AxisSpec &axis, double a, double b, double fraction)
{
    return axis.log ? std::abs(std::log10(a) - std::log10(b)) <= fraction * span(axis)
                    : std::abs(a - b) <= fraction * span(axis);
}

// Turns the wheel over the plot by steps of 120; returns whether the plot took it.
bool wheel(PlotWidget &plot, QPoint at, int delta)
{
    QWheelEvent event(at, plot.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &event);
    return event.isAccepted();
}

// A plot set up and shown, for the mouse.
void showUp(PlotWidget &plot)
{
    setUp(plot);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(AxisSpec)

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
        QTest::newRow("zoom") << Change([](PlotWidget &p) { p.SetZoom(1.5); });
        QTest::newRow("size past the design size") << Change([](PlotWidget &p) { p.resize(840, 560); });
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

    // Axes from the programs' plots and from the ends of what a double holds.
    void axisLabelsAreWholeApartAtTheirTicksAndInOneNotation_data()
    {
        QTest::addColumn<AxisSpec>("axis");
        QTest::addColumn<int>("least"); // labels at least, along 250 px or more
        const auto row = [](const char *name, bool log, double min, double max, int least) {
            QTest::newRow(name) << AxisSpec{QStringLiteral("t"), log, min, max} << least;
        };
        row("0 to 10", false, 0, 10, 2);
        row("-500 to 500", false, -500, 500, 2);
        row("0 to 0.95", false, 0, 0.95, 2);
        row("fractions of a thousandth", false, -1e-3, 1e-3, 2);
        row("hundred thousandths", false, 0, 3.3e-5, 2);
        row("energies up to 10^7", false, 0, 1.26e7, 2);
        row("up to 10^10", false, 0, 1e10, 2);
        row("negative only", false, -7300, -12, 2);
        row("around 10^15, 1 wide", false, 1e15, 1e15 + 1, 1);
        row("a billionth wide", false, 1, 1 + 1e-9, 1);
        row("the doubles' extremes", false, -1e300, 1e300, 2);
        row("subnormal", false, 1e-310, 3e-310, 2);
        row("the least double wide", false, 0, 5e-324, 0);
        row("speeds, 10^-1 to 10^10", true, 0.07, 1.3e10, 2);
        row("10^-4 to 1", true, 1e-4, 1, 2);
        row("10^-5 to 1.5", true, 7.5e-6, 1.5, 2);
        row("one pass to two", true, 1, 2, 2);
        row("within a decade", true, 3, 7, 2);
        row("across one power", true, 0.5, 3, 2);
        row("twenty decades", true, 1e-10, 1e10, 2);
        row("every decade a double has", true, 5e-324, 1.7e308, 2);
        row("empty", false, 5, 5, 0);
        row("reversed", false, 5, 1, 0);
        row("not a number", false, std::nan(""), 1, 0);
        row("infinite", false, 0, Infinity, 0);
        row("wider than a double", false, -1.7e308, 1.7e308, 0);
        row("logarithmic from 0", true, 0, 10, 0);
        row("logarithmic from below 0", true, -1, 10, 0);
    }
    void axisLabelsAreWholeApartAtTheirTicksAndInOneNotation()
    {
        QFETCH(AxisSpec, axis);
        QFETCH(int, least);
        for (const double scale : {1.0, 2.5})
            for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical})
                for (const double length : {40.0, 120.0, 250.0, 600.0, 1800.0})
                    for (const double overhang : {0.0, 12.0}) {
                        const QFont font = scaled(QApplication::font(), scale);
                        const std::vector<TickLabel> labels =
                            PlotWidget::AxisLabels(axis, orientation, length, font, overhang, overhang);
                        checkAxisLabels(axis, orientation, length, overhang, overhang, labels);
                        if (QTest::currentTestFailed()) {
                            qWarning("at scale %g, %s, along %g px", scale,
                                     orientation == Qt::Horizontal ? "across" : "upright", length);
                            return;
                        }
                        if (length >= 250 * scale)
                            QVERIFY2(int(labels.size()) >= least, QByteArray::number(length));
                    }
    }

    // In a widget of any size, at any zoom: every label, title and legend
    // entry is inside it and apart from every other, the y labels clear of the
    // y axis's title, and the labels are those of the plot's axes.
    void everyTextOfAPlotIsInsideItAndApart_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("zoom");
        for (const QSize size : {QSize(300, 200), QSize(420, 280), QSize(900, 330), QSize(1400, 900), QSize(2400, 400)})
            for (const double zoom : {1.0, 2.0, 4.0})
                QTest::addRow("%dx%d at %g", size.width(), size.height(), zoom) << size << zoom;
    }
    void everyTextOfAPlotIsInsideItAndApart()
    {
        QFETCH(QSize, size);
        QFETCH(double, zoom);
        PlotWidget plot(QStringLiteral("Распределение скоростей (в покое: 12)"));
        plot.AddCurve(QStringLiteral("доля частиц"), Qt::blue);
        plot.AddCurve(QStringLiteral("Максвелл — Больцман (2D)"), Qt::darkGreen);
        plot.AddCurve(QStringLiteral("Гаусс, дисперсия 2Dt"), Qt::red, true);
        plot.resize(size);
        plot.SetZoom(zoom);
        const AxisSpec axes[][2] = {
            {{QStringLiteral("|v|, px/тик"), true, 0.07, 1.3e10}, {QStringLiteral("доля"), true, 1e-4, 1}},
            {{QStringLiteral("тик"), false, 0, 300}, {QStringLiteral("энергия"), false, -500, 1.26e7}},
            {{QStringLiteral("x"), false, -1e-3, 1e-3}, {QStringLiteral("y"), true, 1e-300, 1e300}},
        };
        for (const auto &[x, y] : axes) {
            plot.SetAxes(x, y);
            const PlotLayout &layout = plot.LaidOut();
            QVERIFY(plot.rect().contains(layout.plot));
            std::vector<QRectF> texts{layout.title, layout.xTitle};
            texts.insert(texts.end(), layout.legend.begin(), layout.legend.end());
            for (const std::vector<TickLabel> *labels : {&layout.x, &layout.y})
                for (const TickLabel &label : *labels)
                    texts.push_back(label.rect);
            for (std::size_t k = 0; k < texts.size(); ++k) {
                const QRectF &text = texts[k];
                QVERIFY2(QRectF(plot.rect()).contains(text), QByteArray::number(k));
                for (std::size_t j = 0; j < k; ++j)
                    QVERIFY2(apart(texts[j], text, 2), QByteArray::number(j) + " and " + QByteArray::number(k));
            }
            for (const TickLabel &label : layout.y)
                QVERIFY(label.rect.left() >= layout.titleColumn);
            QVERIFY(!layout.x.empty() && !layout.y.empty());
            QCOMPARE(layout.x.front().value, PlotWidget::AxisLabels(x, Qt::Horizontal, layout.plot.width(),
                                                                    plot.TextFont(), layout.plot.left(), size.width())
                                                 .front()
                                                 .value);
            // Every label laid out in the plot's font reads right at its tick.
            std::vector<TickLabel> yLabels = layout.y;
            for (TickLabel &label : yLabels)
                label.rect.translate(-layout.plot.left(), 1 - layout.plot.top());
            checkAxisLabels(y, Qt::Vertical, layout.plot.height(), layout.plot.top(), size.height(), yLabels);
        }
    }

    // As the y labels grow during a run ("100" to "10000" and on), the plot
    // keeps its place: in the usual range it does not move at all, and past
    // it the area only ever narrows, never jumping back and forth.
    void labelsGrowingDuringARunDoNotMoveThePlot()
    {
        PlotWidget plot(QStringLiteral("title"));
        plot.resize(420, 280);
        const AxisSpec x{QStringLiteral("тик"), false, 0, 100};
        plot.SetAxes(x, {QStringLiteral("y"), false, 0, 1});
        const QRect first = plot.LaidOut().plot;
        for (double top = 1; top < 1e6; top *= 1.7) {
            plot.SetAxes(x, {QStringLiteral("y"), false, 0, top});
            QCOMPARE(plot.LaidOut().plot, first);
            plot.SetAxes(x, {QStringLiteral("y"), false, -top, top});
            QCOMPARE(plot.LaidOut().plot, first);
            plot.SetAxes(x, {QStringLiteral("y"), true, 1 / top / 1e4, top * 10});
            QCOMPARE(plot.LaidOut().plot, first);
        }
        QRect last = first;
        // Labels of many digits ("−1.00005·10⁹") widen the room once and for all.
        for (double top = 1e6; top < 1e250; top *= 7.7) {
            for (const AxisSpec &y :
                 {AxisSpec{QStringLiteral("y"), false, 0, top}, AxisSpec{QStringLiteral("y"), false, -top, 0},
                  AxisSpec{QStringLiteral("y"), false, 0, 1.5},
                  AxisSpec{QStringLiteral("y"), false, -top, -top * (1 - 1e-4)}}) {
                plot.SetAxes(x, y);
                const QRect now = plot.LaidOut().plot;
                QCOMPARE(now.top(), first.top());
                QCOMPARE(now.bottom(), first.bottom());
                QCOMPARE(now.right(), first.right());
                QVERIFY(now.left() >= last.left());
                last = now;
            }
        }
    }

    // Past its design size, and with zoom, the plot's text and lines grow:
    // the font, the labels' height and the width of a line as drawn.
    void textAndLinesGrowWithTheSizeAndTheZoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("scale");
        QTest::newRow("design size") << QSize(420, 280) << 1.0 << 1.0;
        QTest::newRow("smaller") << QSize(300, 200) << 1.0 << 1.0;
        QTest::newRow("wide only") << QSize(1260, 280) << 1.0 << 1.0;
        QTest::newRow("twice") << QSize(840, 560) << 1.0 << 2.0;
        QTest::newRow("a projector's whole screen") << QSize(1900, 1060) << 1.0 << PlotWidget::MaxSizeScale;
        QTest::newRow("zoomed") << QSize(420, 280) << 2.0 << 2.0;
        QTest::newRow("twice, zoomed") << QSize(840, 560) << 1.5 << 3.0;
        QTest::newRow("zoomed out") << QSize(420, 280) << 0.5 << 0.5;
    }
    void textAndLinesGrowWithTheSizeAndTheZoom()
    {
        QFETCH(QSize, size);
        QFETCH(double, zoom);
        QFETCH(double, scale);
        PlotWidget plain(QStringLiteral("title"));
        setUp(plain);
        PlotWidget plot(QStringLiteral("title"));
        setUp(plot);
        plot.resize(size);
        plot.SetZoom(zoom);
        // One flat line across the middle.
        plot.SetPoints(0, {{0, 5}, {10, 5}});
        plot.SetPoints(1, {});
        QCOMPARE(plot.Scale(), scale);
        QCOMPARE(plot.TextFont().pointSizeF(), plain.font().pointSizeF() * scale);
        QVERIFY(plot.LaidOut().y.front().rect.height() >= plain.LaidOut().y.front().rect.height() * scale - 1);
        QCOMPARE(plot.LineWidth(), std::max(1, int(std::lround(scale))));

        const QImage image = plot.grab().toImage();
        const PlotLayout &layout = plot.LaidOut();
        const int column = layout.plot.left() + layout.plot.width() / 3;
        int thickness = 0;
        for (int y = layout.plot.top(); y <= layout.plot.bottom(); ++y)
            thickness += image.pixelColor(column, y) == QColor(Qt::blue);
        QCOMPARE(thickness, plot.LineWidth());
    }

    // A step of the wheel narrows both axes to 0.8 of their span (in decades
    // on a logarithmic one) about the value under the cursor, which stays
    // under it; a step back returns the view; over the titles the wheel is
    // left to the window to scroll.
    void theWheelZoomsAboutTheCursor_data()
    {
        QTest::addColumn<AxisSpec>("x");
        QTest::addColumn<AxisSpec>("y");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("linear") << AxisSpec{QStringLiteral("x"), false, 0, 10}
                                << AxisSpec{QStringLiteral("y"), false, 0, 10} << QPointF(3, 7);
        QTest::newRow("log-log, like the MSD") << AxisSpec{QStringLiteral("t"), true, 1, 2000}
                                               << AxisSpec{QStringLiteral("MSD"), true, 0.5, 3e6} << QPointF(30, 1e4);
        QTest::newRow("log x, negative y") << AxisSpec{QStringLiteral("|v|"), true, 0.07, 1.3e10}
                                           << AxisSpec{QStringLiteral("y"), false, -500, 1.26e7} << QPointF(1, 5e6);
    }
    void theWheelZoomsAboutTheCursor()
    {
        QFETCH(AxisSpec, x);
        QFETCH(AxisSpec, y);
        QFETCH(QPointF, at);
        PlotWidget plot(QStringLiteral("title"));
        showUp(plot);
        plot.SetAxes(x, y);
        const QPoint cursor = pixelOf(plot, at);
        const QPointF under = plot.ValueAt(cursor);
        QVERIFY(near(x, under.x(), at.x(), 0.01) && near(y, under.y(), at.y(), 0.01));

        QVERIFY(wheel(plot, cursor, 120));
        QVERIFY(plot.ViewMoved());
        QCOMPARE(plot.XAxis(), x); // the axes as set stay as set
        for (const auto &[shown, set] : {std::pair(plot.ShownXAxis(), x), std::pair(plot.ShownYAxis(), y)})
            QVERIFY2(std::abs(span(shown) / span(set) - 0.8) < 1e-9, qPrintable(shown.title));
        const QPointF still = plot.ValueAt(cursor);
        QVERIFY(near(plot.ShownXAxis(), still.x(), under.x(), 1e-9));
        QVERIFY(near(plot.ShownYAxis(), still.y(), under.y(), 1e-9));
        QVERIFY(plot.ShownXAxis().min > x.min && plot.ShownYAxis().max < y.max);

        QVERIFY(wheel(plot, cursor, -120));
        for (const auto &[shown, set] : {std::pair(plot.ShownXAxis(), x), std::pair(plot.ShownYAxis(), y)}) {
            QVERIFY(near(set, shown.min, set.min, 1e-9));
            QVERIFY(near(set, shown.max, set.max, 1e-9));
        }

        const AxisSpec before = plot.ShownXAxis();
        QVERIFY(!wheel(plot, plot.LaidOut().title.center().toPoint(), 120));
        QCOMPARE(plot.ShownXAxis(), before);
    }

    // Dragging pans: the value under the press ends under the release, on
    // linear and logarithmic axes; a double-click returns to the axes set.
    void draggingPansAndADoubleClickRestores_data()
    {
        QTest::addColumn<bool>("log");
        QTest::newRow("linear") << false;
        QTest::newRow("logarithmic") << true;
    }
    void draggingPansAndADoubleClickRestores()
    {
        QFETCH(bool, log);
        PlotWidget plot(QStringLiteral("title"));
        showUp(plot);
        const AxisSpec x{QStringLiteral("x"), log, log ? 1.0 : 0.0, 10};
        const AxisSpec y{QStringLiteral("y"), log, log ? 0.1 : 0.0, 10};
        plot.SetAxes(x, y);
        const QPoint from = pixelOf(plot, {log ? 2.0 : 2.0, log ? 0.5 : 2.0});
        const QPoint to = pixelOf(plot, {log ? 6.0 : 6.0, log ? 5.0 : 7.0});
        const QPointF grabbed = plot.ValueAt(from);
        QTest::mousePress(&plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(&plot, (from + to) / 2);
        QTest::mouseMove(&plot, to);
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, to);
        QVERIFY(plot.ViewMoved());
        const QPointF now = plot.ValueAt(to);
        QVERIFY(near(x, now.x(), grabbed.x(), 1e-9));
        QVERIFY(near(y, now.y(), grabbed.y(), 1e-9));
        QVERIFY(std::abs(span(plot.ShownXAxis()) - span(x)) < 1e-9 * span(x)); // moved, not zoomed

        QTest::mouseDClick(&plot, Qt::LeftButton, {}, to);
        QVERIFY(!plot.ViewMoved());
        QCOMPARE(plot.ShownXAxis(), x);
        QCOMPARE(plot.ShownYAxis(), y);
    }

    // While the user's view stands the program's new axes change its titles
    // only; the view goes once an axis changes between linear and
    // logarithmic, and a restored view shows the latest axes set.
    void theUsersViewOutlastsNewAxesOfTheSameScale()
    {
        PlotWidget plot(QStringLiteral("title"));
        showUp(plot);
        QVERIFY(wheel(plot, pixelOf(plot, {5, 5}), 240));
        const AxisSpec viewX = plot.ShownXAxis();
        const AxisSpec viewY = plot.ShownYAxis();
        const AxisSpec x{QStringLiteral("t, проходы"), false, 0, 20};
        const AxisSpec y{QStringLiteral("g(r)"), false, 0, 3};
        plot.SetAxes(x, y);
        QCOMPARE(plot.ShownXAxis(), (AxisSpec{x.title, false, viewX.min, viewX.max}));
        QCOMPARE(plot.ShownYAxis(), (AxisSpec{y.title, false, viewY.min, viewY.max}));
        QCOMPARE(plot.XAxis(), x);
        plot.RestoreView();
        QCOMPARE(plot.ShownXAxis(), x);

        QVERIFY(wheel(plot, pixelOf(plot, {5, 1}), 120));
        const AxisSpec logY{QStringLiteral("g(r)"), true, 0.01, 3};
        plot.SetAxes(x, logY);
        QVERIFY(!plot.ViewMoved());
        QCOMPARE(plot.ShownYAxis(), logY);

        // A drag begun on the other scale moves nothing on this one.
        const QPoint from = pixelOf(plot, {5, 0.1});
        QTest::mousePress(&plot, Qt::LeftButton, {}, from);
        plot.SetAxes(x, {QStringLiteral("g(r)"), false, 0, 3});
        QTest::mouseMove(&plot, from + QPoint(40, 40));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, from + QPoint(40, 40));
        QVERIFY(!plot.ViewMoved());
        QCOMPARE(plot.ShownYAxis(), (AxisSpec{QStringLiteral("g(r)"), false, 0, 3}));
    }

    // Zoomed in a millionfold, a line whose ends lie far off the plot is
    // still drawn through it; the wheel stops where the axes' numbers would
    // no longer be told apart, and zoomed out where they overflow, the
    // plot still drawing.
    void zoomingFarInAndOutKeepsDrawing_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("thin lines") << 1.0;
        QTest::newRow("lines two pixels wide") << 2.0;
    }
    void zoomingFarInAndOutKeepsDrawing()
    {
        QFETCH(double, zoom);
        PlotWidget plot(QStringLiteral("title"));
        showUp(plot);
        plot.SetZoom(zoom);
        const QPoint centre = pixelOf(plot, {5, 5});
        // Lines from 0 to 10 across and upright through the middle of the view.
        const auto drawnAcross = [&] {
            const QRect area = plot.LaidOut().plot;
            const QPointF middle = plot.ValueAt(QRectF(area).center());
            plot.SetPoints(0, {{0, middle.y()}, {10, middle.y()}});
            plot.SetPoints(1, {{middle.x(), 0}, {middle.x(), 10}}); // dashed
            const QImage image = plot.grab().toImage();
            int blue = 0;
            int red = 0;
            for (int x = area.left() + 1; x < area.right(); ++x)
                for (int y = area.top() + 1; y < area.bottom(); ++y) {
                    blue += image.pixelColor(x, y) == QColor(Qt::blue);
                    red += image.pixelColor(x, y) == QColor(Qt::red);
                }
            return blue >= area.width() - 4 && red >= area.height() / 3;
        };
        for (int k = 0; k < 62; ++k) // 0.8^62: some 10^-6
            QVERIFY(wheel(plot, centre, 120));
        QVERIFY(span(plot.ShownXAxis()) < 1e-5);
        QVERIFY(drawnAcross());
        QVERIFY(!plot.LaidOut().x.empty());

        for (int k = 0; k < 300; ++k)
            wheel(plot, centre, 120);
        QVERIFY(span(plot.ShownXAxis()) >= 5e-9 && span(plot.ShownXAxis()) < 1e-7);
        QVERIFY(drawnAcross());
        QVERIFY(!plot.LaidOut().x.empty() && !plot.LaidOut().y.empty());

        plot.RestoreView();
        plot.SetAxes({QStringLiteral("x"), true, 1, 10}, {QStringLiteral("y"), true, 1, 10});
        for (int k = 0; k < 3000; ++k)
            wheel(plot, pixelOf(plot, {3, 3}), -120);
        QVERIFY(std::isfinite(plot.ShownXAxis().max) && plot.ShownXAxis().min > 0);
        QVERIFY(span(plot.ShownXAxis()) > 100);
        QVERIFY(!plot.grab().toImage().isNull());
    }

    // Hovering over the lines shows the values under the cursor in the
    // plot's corner, each after its axis's title, in the axis's units and
    // in the labels' notations; leaving the plot takes it away.
    void hoveringReadsOutTheValuesUnderTheCursor_data()
    {
        QTest::addColumn<AxisSpec>("x");
        QTest::addColumn<AxisSpec>("y");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("MSD, linear") << AxisSpec{QStringLiteral("t, проходы"), false, 0, 600}
                                     << AxisSpec{QStringLiteral("⟨Δr²⟩, px²"), false, 0, 4000} << QPointF(240, 1500);
        QTest::newRow("speeds, log-log") << AxisSpec{QStringLiteral("|v|, px/тик"), true, 0.07, 1.3e10}
                                         << AxisSpec{QStringLiteral("доля частиц в интервале"), true, 1e-5, 1}
                                         << QPointF(3e7, 2e-5);
        QTest::newRow("energy, millions")
            << AxisSpec{QStringLiteral("тик"), false, 0, 1500}
            << AxisSpec{QStringLiteral("энергия, px²/тик²"), false, -1e6, 1.26e7} << QPointF(700, 1.1e7);
    }
    void hoveringReadsOutTheValuesUnderTheCursor()
    {
        QFETCH(AxisSpec, x);
        QFETCH(AxisSpec, y);
        QFETCH(QPointF, at);
        PlotWidget plot(QStringLiteral("title"));
        showUp(plot);
        plot.SetAxes(x, y);
        QCOMPARE(plot.Readout(), QString());
        const QImage plain = plot.grab().toImage();
        // As the window system sends it: the test's cursor moves no mouse on the offscreen platform.
        const QPoint cursor = pixelOf(plot, at);
        QMouseEvent move(QEvent::MouseMove, cursor, plot.mapToGlobal(cursor), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
        QVERIFY(!plot.Readout().isEmpty());
        const QStringList lines = plot.Readout().split(u'\n');
        QCOMPARE(lines.size(), 2);
        const AxisSpec *axes[] = {&x, &y};
        const double values[] = {at.x(), at.y()};
        QString notation;
        for (int k = 0; k < 2; ++k) {
            const QString prefix = axes[k]->title + QStringLiteral(": ");
            QVERIFY2(lines[k].startsWith(prefix), qPrintable(lines[k]));
            const std::optional<Reading> reading = read(lines[k].mid(prefix.size()));
            QVERIFY2(reading, qPrintable(lines[k]));
            // Within a pixel and a half of where the cursor is.
            QVERIFY2(near(*axes[k], reading->value, values[k], 1.5 / 150), qPrintable(lines[k]));
        }
        // Drawn over the plot's top left corner, nowhere else.
        const QImage hovered = plot.grab().toImage();
        const QRect area = plot.LaidOut().plot;
        QRect changed;
        for (int py = 0; py < hovered.height(); ++py)
            for (int px = 0; px < hovered.width(); ++px)
                if (hovered.pixel(px, py) != plain.pixel(px, py))
                    changed |= QRect(px, py, 1, 1);
        QVERIFY(!changed.isEmpty());
        QVERIFY(area.contains(changed));
        QVERIFY(changed.top() < area.top() + area.height() / 3 && changed.left() < area.left() + area.width() / 3);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&plot, &leave);
        QCOMPARE(plot.Readout(), QString());
        QCOMPARE(plot.grab().toImage(), plain);
    }

    // Shift+drag marks a range of x: one signal, in the axis's units,
    // ascending whichever way the drag went, shaded while dragging; a plain
    // drag or a Shift+click marks nothing.
    void shiftDragMarksARangeOfX_data()
    {
        QTest::addColumn<bool>("log");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("rightwards") << false << 2.0 << 6.0;
        QTest::newRow("leftwards") << false << 8.0 << 3.0;
        QTest::newRow("logarithmic, passes 10 to 100") << true << 10.0 << 100.0;
    }
    void shiftDragMarksARangeOfX()
    {
        QFETCH(bool, log);
        QFETCH(double, from);
        QFETCH(double, to);
        PlotWidget plot(QStringLiteral("title"));
        showUp(plot);
        const AxisSpec x{QStringLiteral("x"), log, log ? 1.0 : 0.0, log ? 1000.0 : 10.0};
        plot.SetAxes(x, plot.YAxis());
        QSignalSpy marked(&plot, &PlotWidget::RangeMarked);
        const QImage plain = plot.grab().toImage();
        const QPoint start = pixelOf(plot, {from, 5});
        const QPoint end = pixelOf(plot, {to, 5});
        // A row clear of the lines and the grid.
        const int row = pixelOf(plot, {from, 9.5}).y();
        const int middle = (start.x() + end.x()) / 2;

        QTest::mousePress(&plot, Qt::LeftButton, Qt::ShiftModifier, start);
        QTest::mouseMove(&plot, end);
        QVERIFY(plot.grab().toImage().pixel(middle, row) != plain.pixel(middle, row));
        QTest::mouseRelease(&plot, Qt::LeftButton, Qt::ShiftModifier, end);
        QCOMPARE(marked.size(), 1);
        const double low = marked[0][0].toDouble();
        const double high = marked[0][1].toDouble();
        QVERIFY(low < high);
        QVERIFY2(near(x, low, std::min(from, to), 1.0 / 200) && near(x, high, std::max(from, to), 1.0 / 200),
                 qPrintable(QStringLiteral("%1 to %2").arg(low).arg(high)));
        QVERIFY(!plot.ViewMoved());
        QCOMPARE(plot.grab().toImage().pixel(middle, row), plain.pixel(middle, row)); // kept only when set

        QTest::mouseClick(&plot, Qt::LeftButton, Qt::ShiftModifier, start);
        QTest::mousePress(&plot, Qt::LeftButton, {}, start);
        QTest::mouseMove(&plot, end);
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, end);
        QCOMPARE(marked.size(), 1);
    }

    // A marked range is shaded behind the lines over its part of the x axis
    // and nowhere else; cleared, the plot is as before.
    void aMarkedRangeIsShadedUntilCleared()
    {
        PlotWidget plot(QStringLiteral("title"));
        setUp(plot);
        const QImage plain = plot.grab().toImage();
        plot.SetMarkedRange(4, 2);
        QCOMPARE(plot.MarkedRange(), std::optional(std::pair(2.0, 4.0)));
        const QImage shaded = plot.grab().toImage();
        const QPoint inside = pixelOf(plot, {3, 9.5});
        const QPoint outside = pixelOf(plot, {7, 9.5});
        QVERIFY(shaded.pixel(inside) != plain.pixel(inside));
        QCOMPARE(shaded.pixel(outside), plain.pixel(outside));
        QCOMPARE(shaded.pixelColor(pixelOf(plot, {2.5, 2.5})), QColor(Qt::red)); // the lines over it
        plot.ClearMarkedRange();
        QCOMPARE(plot.grab().toImage(), plain);
    }

    // Ctrl++ and Ctrl+= zoom the window's plots and texts in, Ctrl+− out, and
    // Ctrl+0 back; the zoom stops at its ends.
    void theWindowsZoomKeysZoomItsPlotsAndTexts()
    {
        Window window;
        window.resize(700, 700); // room for the plot at its design size, one column or two
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const double label = window.Label->font().pointSizeF();
        const double button = window.SaveButton->font().pointSizeF();
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(window.Plot->Zoom(), 1.25);
        QTest::keyClick(window.Label, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(window.Plot->Zoom(), 1.5625);
        QCOMPARE(window.PlotZoom(), 1.5625);
        QCOMPARE(window.Label->font().pointSizeF(), label * 1.5625);
        QCOMPARE(window.SaveButton->font().pointSizeF(), button * 1.5625);
        // The plots zoom once: their font stays, their texts are drawn at the zoom.
        QCOMPARE(window.Plot->font().pointSizeF(), label);
        QVERIFY(window.Plot->TextFont().pointSizeF() >= label * 1.5);
        for (int k = 0; k < 20; ++k)
            QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(window.Plot->Zoom() <= PlotWidget::MaxZoom);
        QVERIFY(window.Plot->Zoom() > 2.5);
        QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(window.Plot->Zoom(), 1.0);
        QCOMPARE(window.Label->font().pointSizeF(), label);
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(window.Plot->Zoom(), 0.8);
        QCOMPARE(window.Label->font().pointSizeF(), label * 0.8);
        for (int k = 0; k < 20; ++k)
            QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(window.Plot->Zoom() >= PlotWidget::MinZoom);
        QVERIFY(window.Label->font().pointSizeF() >= label * 0.5);
    }

    // A long line of text wraps: zoomed all the way, with the plots, it
    // leaves the window within the screen.
    void theWindowsTextsZoomWithinTheScreen()
    {
        Window window;
        const int screenWidth = window.screen()->availableGeometry().width();
        QString text;
        while (window.Label->fontMetrics().horizontalAdvance(text) < screenWidth / 3)
            text += QStringLiteral("обменов за проход ");
        window.Label->setText(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const double unzoomed = window.Label->font().pointSizeF();
        QVERIFY(window.Label->fontMetrics().horizontalAdvance(text) * 3 > screenWidth); // too wide at full zoom
        for (int k = 0; k < 20; ++k)
            QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(window.Plot->Zoom() > 3);
        QVERIFY(window.layout()->totalMinimumSize().width() <= screenWidth);
        QVERIFY(window.Label->font().pointSizeF() > unzoomed);
        QVERIFY(window.frameGeometry().width() <= screenWidth);
    }
};

QTEST_MAIN(PlotWidgetTest)
#include "plotwidget_test.moc"
