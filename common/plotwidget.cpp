#include "common/plotwidget.h"

#include "common/imageexport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

// Where a value lies along an axis, 0 at its minimum and 1 at its maximum.
double fraction(const AxisSpec &axis, double v)
{
    if (axis.log)
        return (std::log10(v) - std::log10(axis.min)) / (std::log10(axis.max) - std::log10(axis.min));
    return (v - axis.min) / (axis.max - axis.min);
}

// Cuts the segment a-b to its part within r (Liang–Barsky); false when none is.
bool clipSegment(const QRectF &r, QPointF &a, QPointF &b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0;
    double t1 = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF from = a;
    if (t0 > 0)
        a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    if (t1 < 1)
        b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    return true;
}

bool usable(const AxisSpec &axis)
{
    if (!(axis.max > axis.min) || !std::isfinite(axis.min) || !std::isfinite(axis.max)
        || !std::isfinite(axis.max - axis.min))
        return false;
    return !axis.log || axis.min > 0;
}

// ---- Label texts ---------------------------------------------------------

const QChar MinusSign(0x2212);
const QChar MultiplicationDot(0x00B7);

QString superscript(std::int64_t e)
{
    static constexpr char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text;
    if (e < 0)
        text += QChar(0x207B);
    for (const QChar c : QString::number(e < 0 ? -e : e))
        text += QChar(digits[c.unicode() - u'0']);
    return text;
}

int digitCount(std::int64_t n)
{
    int count = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10)
        ++count;
    return count;
}

// n times 10^k written out in decimals, exactly (k at most 0 gives -k decimals).
QString decimal(std::int64_t n, int k)
{
    QString digits = QString::number(n < 0 ? -n : n);
    if (k >= 0) {
        digits += QString(k, u'0');
    } else {
        const int decimals = -k;
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals - digits.size() + 1, u'0'));
        digits.insert(digits.size() - decimals, u'.');
    }
    return n < 0 ? MinusSign + digits : digits;
}

// m times 10^e, as "10ⁿ" or "m·10ⁿ".
QString power(int m, std::int64_t e)
{
    const QString ten = QStringLiteral("10") + superscript(e);
    return m == 1 ? ten : QString::number(m) + MultiplicationDot + ten;
}

double powerOfTen(int k) { return std::pow(10.0, k); }

// ---- Placing labels ------------------------------------------------------

struct Tick
{
    double value;
    double fraction; // along the axis, 0 at its minimum
    QString text;
};

// Lays ticks out along an axis and says whether they fit: every label within
// [-before, length + after] and at least gap from its neighbours.
// The width of a text in pixels, as a font's metrics give it.
using Measure = std::function<double(const QString &)>;

bool place(const std::vector<Tick> &ticks, Qt::Orientation orientation, double length, double height,
           const Measure &measure, double before, double after, double gap, std::vector<TickLabel> &labels)
{
    labels.clear();
    const bool horizontal = orientation == Qt::Horizontal;
    const double low = std::ceil(-before);
    for (const Tick &tick : ticks) {
        const double width = std::ceil(measure(tick.text));
        const double extent = horizontal ? width : height;
        const double high = std::floor(length + after - extent);
        if (high < low)
            return false;
        const double centre = horizontal ? tick.fraction * length : (1 - tick.fraction) * length;
        const double start = std::clamp(std::round(centre - extent / 2), low, high);
        labels.push_back({tick.value, tick.text,
                          horizontal ? QRectF(start, 0, width, height) : QRectF(-width, start, width, height)});
    }
    for (std::size_t k = 1; k < labels.size(); ++k) {
        const QRectF &a = labels[k - 1].rect;
        const QRectF &b = labels[k].rect;
        const double apart = horizontal ? b.left() - a.right() : a.top() - b.bottom();
        if (apart < gap)
            return false;
    }
    return true;
}

// A linear axis's ticks every m times 10^k, written in one notation: plain
// decimals for values below a million with at most four decimals, otherwise
// a mantissa with a fixed number of decimals times the power of ten of the
// largest. Empty when the ticks would need more digits than a double holds.
std::vector<Tick> linearTicks(const AxisSpec &axis, int m, int k)
{
    std::vector<Tick> ticks;
    const double step = m * powerOfTen(k);
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    const double first = std::ceil(axis.min / step - 1e-9);
    const double last = std::floor(axis.max / step + 1e-9);
    if (!(last - first < 1000) || !(std::max(std::abs(first), std::abs(last)) * m < 1e15))
        return ticks;
    const auto lo = static_cast<std::int64_t>(first);
    const auto hi = static_cast<std::int64_t>(last);
    const std::int64_t largest = std::max(std::abs(lo), std::abs(hi)) * m;
    const int digits = digitCount(largest);
    const bool decimals = k >= -4 && k + digits <= 6;
    const int exponent = k + digits - 1; // of the largest tick, for the mantissas
    for (std::int64_t i = lo; i <= hi; ++i) {
        const std::int64_t n = i * m;
        // Past 10^±300 the power of ten alone would overflow or lose digits.
        const double value = std::abs(k) > 300
                                 ? QByteArray::number(qlonglong(n)).append('e').append(QByteArray::number(k)).toDouble()
                             : k >= 0 ? double(n) * powerOfTen(k)
                                      : double(n) / powerOfTen(-k);
        QString text;
        if (n == 0)
            text = QStringLiteral("0");
        else if (decimals)
            text = decimal(n, k);
        else
            text = decimal(n, k - exponent) + MultiplicationDot + QStringLiteral("10") + superscript(exponent);
        ticks.push_back({value, fraction(axis, value), text});
    }
    return ticks;
}

// A logarithmic axis's ticks at mantissas times powers of ten.
std::vector<Tick> logTicks(const AxisSpec &axis, const std::vector<int> &mantissas, std::int64_t firstDecade,
                           std::int64_t lastDecade, std::int64_t every)
{
    std::vector<Tick> ticks;
    const double low = std::log10(axis.min);
    const double high = std::log10(axis.max);
    for (std::int64_t e = firstDecade; e <= lastDecade; ++e) {
        if (e % every != 0)
            continue;
        for (const int m : mantissas) {
            const double at = double(e) + std::log10(double(m));
            if (at < low - 1e-9 || at > high + 1e-9)
                continue;
            ticks.push_back({m * std::pow(10.0, double(e)), (at - low) / (high - low), power(m, e)});
        }
    }
    return ticks;
}

// The steps, in decades, that a wide logarithmic axis may be labelled every:
// 1, 2, 3, 5, 10, 20, 30, 50, 100 ...
std::int64_t decadeStep(int index)
{
    static constexpr int leading[] = {1, 2, 3, 5};
    std::int64_t step = leading[index % 4];
    for (int k = 0; k < index / 4; ++k)
        step *= 10;
    return step;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// PlotWidget::AxisLabels, for a font whose line is lineHeight high and
// whose texts measure so.
std::vector<TickLabel> axisLabels(const AxisSpec &axis, Qt::Orientation orientation, double length, double lineHeight,
                                  const Measure &measure, double before, double after)
{
    std::vector<TickLabel> labels;
    if (!usable(axis) || !(length > 0) || !std::isfinite(length))
        return labels;
    const double height = std::ceil(lineHeight);
    const double gap = orientation == Qt::Horizontal ? 1.5 * measure(QStringLiteral("0")) : 0.4 * lineHeight;
    before = std::max(before, 0.0);
    after = std::max(after, 0.0);

    // Tries sets of ticks from the densest wanted to ever sparser until one
    // fits; where the sparsest left has no tick, the middle one of the set
    // before it is labelled alone, if it fits.
    std::vector<Tick> previous;
    const auto tryTicks = [&](const std::vector<Tick> &ticks) {
        if (ticks.empty()) {
            labels.clear();
            if (!previous.empty()) {
                const std::vector<Tick> middle{previous[previous.size() / 2]};
                if (!place(middle, orientation, length, height, measure, before, after, gap, labels))
                    labels.clear();
            }
            return true;
        }
        previous = ticks;
        return place(ticks, orientation, length, height, measure, before, after, gap, labels);
    };

    if (axis.log) {
        const double low = std::log10(axis.min);
        const double high = std::log10(axis.max);
        const auto first = static_cast<std::int64_t>(std::ceil(low - 1e-9));
        const auto last = static_cast<std::int64_t>(std::floor(high + 1e-9));
        if (last - first + 1 >= 2) {
            // Whole decades, every one or every few, counted from 10⁰ so
            // that the labelled ones stay put as the range grows.
            for (int index = 0; index < 40; ++index) {
                const std::int64_t step = decadeStep(index);
                const std::int64_t count = floorDiv(last, step) - floorDiv(first - 1, step);
                if (count > 12)
                    continue;
                if (tryTicks(logTicks(axis, {1}, first, last, step)))
                    return labels;
            }
            return {};
        }
        // Within about a decade: mantissas times the powers of ten, as many
        // as fit, and one alone where no two do.
        const auto from = static_cast<std::int64_t>(std::floor(low));
        const auto to = static_cast<std::int64_t>(std::ceil(high));
        std::vector<std::vector<Tick>> sets;
        for (const std::vector<int> &mantissas :
             std::vector<std::vector<int>>{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 5, 7}, {1, 2, 5}, {1, 3}, {1}})
            sets.push_back(logTicks(axis, mantissas, from, to, 1));
        if (sets[2].size() >= 3)
            std::swap(sets[0], sets[2]); // 1, 2 and 5 over two decades or more read best
        for (const std::size_t least : {2, 1})
            for (const std::vector<Tick> &ticks : sets)
                if ((least == 2 ? ticks.size() >= 2 : ticks.size() == 1)
                    && place(ticks, orientation, length, height, measure, before, after, gap, labels))
                    return labels;
        previous = sets[0];
        tryTicks({});
        return labels;
    }

    // Every 1, 2 or 5 times a power of ten, from the densest step giving
    // seven labels at most upwards.
    const double raw = (axis.max - axis.min) / 10;
    if (!(raw > 0))
        return labels; // a span of a few of the least doubles
    int k = static_cast<int>(std::floor(std::log10(raw)));
    int index = 0; // into 1, 2, 5
    static constexpr int mantissas[] = {1, 2, 5};
    while (index < 3 && mantissas[index] * powerOfTen(k) < raw * (1 - 1e-12))
        ++index;
    if (index == 3) {
        index = 0;
        ++k;
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::vector<Tick> ticks = linearTicks(axis, mantissas[index], k);
        // A set with too many digits is passed over for a sparser one.
        if (ticks.size() <= 7 && !(ticks.empty() && previous.empty()) && tryTicks(ticks))
            return labels;
        if (++index == 3) {
            index = 0;
            ++k;
        }
    }
    return {};
}

} // namespace

std::vector<TickLabel> PlotWidget::AxisLabels(const AxisSpec &axis, Qt::Orientation orientation, double length,
                                              const QFont &font, double before, double after)
{
    const QFontMetricsF metrics(font);
    return axisLabels(
        axis, orientation, length, metrics.height(),
        [&](const QString &text) { return metrics.horizontalAdvance(text); }, before, after);
}

PlotWidget::PlotWidget(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // for the readout under the cursor
}

void PlotWidget::SetTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    ++m_frameGeneration;
    updateGeometry();
    update();
}

void PlotWidget::SetNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    update();
}

int PlotWidget::AddCurve(const QString &name, QColor color, bool dashed)
{
    m_curves.push_back({name, color, dashed, {}});
    ++m_frameGeneration;
    updateGeometry();
    update();
    return CurveCount() - 1;
}

void PlotWidget::SetPoints(int k, QList<QPointF> points)
{
    m_curves[static_cast<std::size_t>(k)].points = std::move(points);
    update();
}

void PlotWidget::SetAxes(const AxisSpec &x, const AxisSpec &y)
{
    const bool titled = x.title != m_setX.title || y.title != m_setY.title;
    if (x.log != m_setX.log || y.log != m_setY.log) {
        // The view's ranges, and a drag's, were of the other scale.
        m_viewMoved = false;
        if (m_drag != Drag::None) {
            m_drag = Drag::None;
            unsetCursor();
        }
    }
    m_setX = x;
    m_setY = y;
    if (m_viewMoved) {
        m_x = {x.title, x.log, m_x.min, m_x.max};
        m_y = {y.title, y.log, m_y.min, m_y.max};
    } else {
        m_x = x;
        m_y = y;
    }
    if (titled) // the least size follows
        updateGeometry();
    update();
}

void PlotWidget::SetLegendVisible(bool visible)
{
    m_legend = visible;
    ++m_frameGeneration;
    updateGeometry();
    update();
}

void PlotWidget::SetZoom(double zoom)
{
    zoom = std::isfinite(zoom) ? std::clamp(zoom, MinZoom, MaxZoom) : 1.0;
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    ++m_frameGeneration;
    updateGeometry(); // the least size follows the texts
    update();
}

double PlotWidget::requestedScale() const
{
    const QSize design = sizeHint();
    // In quarters, down: plots of one window a little apart in size share their texts' size.
    const double bySize =
        std::floor(std::clamp(std::min(double(width()) / design.width(), double(height()) / design.height()), 1.0,
                              MaxSizeScale)
                   * 4)
        / 4;
    // In eighths, so that a small change of size keeps the texts laid out.
    return std::max(MinZoom, std::round(bySize * m_zoom * 8) / 8);
}

double PlotWidget::Scale() const
{
    LaidOut();
    return m_textScale;
}

QFont PlotWidget::TextFont() const
{
    LaidOut();
    return m_textFont;
}

int PlotWidget::LineWidth() const { return std::max(1, static_cast<int>(std::lround(Scale()))); }

QFont ScaledFont(QFont font, double scale)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    return font;
}

void PlotWidget::useScale(double scale) const
{
    if (scale == m_textScale)
        return;
    m_textScale = scale;
    m_textFont = ScaledFont(font(), scale);
    m_texts.clear();
    m_boldTexts.clear();
    m_yTitleKey.clear();
    m_widths.clear();
    m_titleWidth = -1;
}

namespace {

const QStaticText &laidOut(QHash<QString, QStaticText> &texts, const QString &text, const QFont &font)
{
    // Labels repeat from one repaint to the next; laid out once, they draw fast.
    auto found = texts.find(text);
    if (found == texts.end()) {
        if (texts.size() > 256)
            texts.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        found = texts.insert(text, laidOut);
    }
    return *found;
}

QFont bolder(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

const QStaticText &PlotWidget::staticText(const QString &text) const { return laidOut(m_texts, text, m_textFont); }

const QStaticText &PlotWidget::boldText(const QString &text) const
{
    return laidOut(m_boldTexts, text, bolder(m_textFont));
}

void PlotWidget::drawClipped(QPainter &painter, QPen pen, const QRectF &within) const
{
    // The parts of m_polyline within, each a line of its own, a dashed one's
    // dashes kept in step with the whole line's.
    const double width = std::max(1.0, pen.widthF());
    const double period = 6.0 * width; // Qt::DashLine: 4 on, 2 off
    QPolygonF part;
    double travelled = 0; // along the line, to the start of the segment
    for (qsizetype k = 1; k < m_polyline.size(); ++k) {
        const QPointF from = m_polyline[k - 1];
        const QPointF to = m_polyline[k];
        QPointF a = from;
        QPointF b = to;
        if (clipSegment(within, a, b)) {
            if (part.isEmpty() || a != part.back()) {
                painter.drawPolyline(part);
                part.clear();
                if (pen.style() != Qt::SolidLine) {
                    const double offset = travelled + std::hypot(a.x() - from.x(), a.y() - from.y());
                    pen.setDashOffset(std::fmod(offset, period) / width);
                }
                painter.setPen(pen);
                part.append(a);
            }
            part.append(b);
        }
        travelled += std::hypot(to.x() - from.x(), to.y() - from.y());
    }
    painter.drawPolyline(part);
}

void PlotWidget::drawYTitle(QPainter &painter, int length, int thickness) const
{
    // Along a strip thickness x length pixels from the painter's origin, reading upwards.
    painter.save();
    painter.setFont(m_textFont);
    painter.setPen(palette().text().color());
    painter.translate(0, length / 2);
    painter.rotate(-90);
    const QString title = QFontMetrics(m_textFont).elidedText(m_y.title, Qt::ElideRight, length);
    painter.drawText(QRect(-length / 2, 0, length, thickness), Qt::AlignHCenter, title);
    painter.restore();
}

const QImage &PlotWidget::yTitleImage(int length, int thickness, qreal ratio) const
{
    // Turned text takes the painter's slow path, glyph by glyph as outlines,
    // and costs more than the rest of a repaint: it is drawn once into an
    // image, thickness x length pixels, with the text reading upwards along it.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(length)
                            .arg(thickness)
                            .arg(ratio)
                            .arg(palette().text().color().rgba())
                            .arg(m_textFont.key())
                        + m_y.title;
    if (key != m_yTitleKey) {
        m_yTitleKey = key;
        m_yTitleImage = QImage(QSize(thickness, length + 1) * ratio, QImage::Format_ARGB32_Premultiplied);
        m_yTitleImage.setDevicePixelRatio(ratio);
        m_yTitleImage.fill(Qt::transparent);
        QPainter painter(&m_yTitleImage);
        drawYTitle(painter, length, thickness);
    }
    return m_yTitleImage;
}

const PlotLayout &PlotWidget::LaidOut() const
{
    const LayoutKey key{size(), m_x, m_y, m_frameGeneration};
    if (key == m_layoutKey && m_textScale > 0)
        return m_layout;
    m_layoutKey = key;
    // At the scale asked for, or smaller where the texts would leave the
    // lines less than a quarter of the height or a third of the width.
    for (double scale = requestedScale();; scale = std::max(MinZoom, scale - 0.125)) {
        useScale(scale);
        const double room = scale == m_labelRoomScale ? m_labelRoom : 0;
        double widest = 0;
        PlotLayout layout = layOut(room, widest);
        if (scale == MinZoom
            || (layout.plot.height() >= std::max(40, height() / 4)
                && layout.plot.width() >= std::max(60, width() / 3))) {
            m_labelRoomScale = scale;
            m_labelRoom = std::max(room, widest);
            m_layout = std::move(layout);
            return m_layout;
        }
    }
}

namespace {

// The spacing of a plot's parts for its texts' font at a scale, in pixels:
// what layOut() places them by and minimumSizeHint() adds up.
struct Spacing
{
    Spacing(const QFontMetricsF &metrics, double scale, const Measure &measure)
        : line(static_cast<int>(std::ceil(metrics.height()))),
          half((line + 1) / 2),
          pad(std::max(2, static_cast<int>(std::lround(4 * scale)))),
          right(static_cast<int>(std::lround(12 * scale))),
          titleColumn(pad / 2 + line + pad / 2),
          // Room for the widest label usual on an axis, so that growing
          // labels move the plot once at most.
          leastLeft(titleColumn
                    + static_cast<int>(std::ceil(std::max(measure(MinusSign + QStringLiteral("0.0000")),
                                                          measure(MinusSign + QStringLiteral("0.0") + MultiplicationDot
                                                                  + QStringLiteral("10") + superscript(-10)))))
                    + pad),
          top(pad / 2 + line + pad + half),
          xLabelsOffset(half + pad / 2 + 1),
          sample(18 * scale),
          spacing(4 * scale),
          between(14 * scale)
    {}

    /// The height below the plot: half a line that the bottom y label may
    /// reach into, the x labels, the x axis's title and rows of the legend.
    int Below(int legendRows) const { return xLabelsOffset + line + pad / 2 + line + pad + legendRows * (line + pad); }
    /// Rows the legend's entries of widths take from left to rowEnd, one at least a row.
    int LegendRows(const std::vector<double> &widths, double left, double rowEnd) const
    {
        int rows = widths.empty() ? 0 : 1;
        double x = left;
        for (const double entry : widths) {
            if (x > left && x + entry > rowEnd) {
                ++rows;
                x = left;
            }
            x += entry + between;
        }
        return rows;
    }

    int line;        ///< a line of text
    int half;        ///< half a line, which the end labels of the y axis reach into
    int pad;         ///< the gap between parts
    int right;       ///< the margin right of the plot
    int titleColumn; ///< the strip at the left that the y axis's title is drawn in
    int leastLeft;   ///< the plot's least left edge
    int top;         ///< the plot's top, below the title
    int xLabelsOffset;
    double sample;  ///< a legend entry's sample of its line
    double spacing; ///< between the sample and the name
    double between; ///< between entries
};

} // namespace

QSize PlotWidget::minimumSizeHint() const
{
    // The layout of layOut() at the zoom alone (below its design size a plot
    // is not scaled by its size), with the least plot it draws lines in.
    constexpr int LeastPlotWidth = 100;
    constexpr int LeastPlotHeight = 60;
    const double scale = std::max(MinZoom, std::round(m_zoom * 8) / 8);
    const QFont font = ScaledFont(this->font(), scale);
    const QFontMetricsF metrics(font);
    const Measure measure = [&](const QString &text) { return std::ceil(metrics.horizontalAdvance(text)); };
    const Spacing at(metrics, scale, measure);

    double width = std::ceil(QFontMetricsF(bolder(font)).horizontalAdvance(m_title)) + 2 * at.pad;
    width = std::max(width, double(at.leastLeft + std::max(double(LeastPlotWidth), measure(m_x.title)) + at.right));
    std::vector<double> entries;
    if (m_legend)
        for (const Curve &curve : m_curves) {
            entries.push_back(at.sample + at.spacing + measure(curve.name));
            width = std::max(width, at.titleColumn + entries.back() + at.right);
        }
    const int w = static_cast<int>(std::ceil(width));
    const int rows = at.LegendRows(entries, at.titleColumn, w - at.right);
    const int plotHeight = std::max(LeastPlotHeight, static_cast<int>(measure(m_y.title)) + 4);
    return QSize(w, at.top + plotHeight + at.Below(rows));
}

bool PlotWidget::TextsFit() const
{
    const PlotLayout &layout = LaidOut();
    const QRectF inside(rect());
    const auto within = [&](const QRectF &r) { return inside.contains(r); };
    if (layout.titleText != m_title || !within(layout.title))
        return false;
    if (layout.xTitleText != m_x.title || !within(layout.xTitle))
        return false;
    if (QFontMetricsF(m_textFont).horizontalAdvance(m_y.title) > layout.plot.height())
        return false;
    for (const std::vector<TickLabel> *labels : {&layout.x, &layout.y})
        for (const TickLabel &label : *labels)
            if (!within(label.rect))
                return false;
    for (std::size_t k = 0; k < layout.legend.size() && k < m_curves.size(); ++k)
        if (layout.legendNames[k] != m_curves[k].name || !within(layout.legend[k]))
            return false;
    return within(QRectF(layout.plot));
}

PlotLayout PlotWidget::layOut(double room, double &widest) const
{
    const double scale = m_textScale;
    const QFontMetricsF metrics(m_textFont);
    // Texts are measured once at a scale: most labels recur from one layout to the next.
    const Measure measure = [&](const QString &text) {
        auto found = m_widths.find(text);
        if (found == m_widths.end()) {
            if (m_widths.size() > 512)
                m_widths.clear();
            found = m_widths.insert(text, metrics.horizontalAdvance(text));
        }
        return *found;
    };
    const Spacing at(metrics, scale, measure);
    const int line = at.line;
    const int half = at.half;
    const int pad = at.pad;
    const int right = at.right;
    PlotLayout layout;

    // The title row, then half a line, which the top y label may reach into.
    if (m_titleWidthKey != m_title || m_titleWidth < 0) {
        m_titleWidthKey = m_title;
        m_titleWidth = static_cast<int>(std::ceil(QFontMetricsF(bolder(m_textFont)).horizontalAdvance(m_title)));
    }
    const int titleRoom = std::max(width() - 2 * pad, 1);
    const int titleWidth = std::min(m_titleWidth, titleRoom);
    layout.titleText = m_titleWidth <= titleRoom
                           ? m_title
                           : QFontMetrics(bolder(m_textFont)).elidedText(m_title, Qt::ElideRight, titleRoom);
    layout.title = QRectF((width() - titleWidth) / 2, pad / 2, titleWidth, line);
    const int top = at.top;

    // The y axis's title in a strip at the left; then the y labels, in room
    // for the widest label usual on an axis, or the widest shown so far at
    // this scale, so that growing labels move the plot once at most.
    layout.titleColumn = at.titleColumn;
    const int leastLeft = at.leastLeft;

    // The legend's rows start under the plot, or, where an entry would not
    // fit there, at the left edge of the y axis's title.
    std::vector<double> legendWidths;
    int legendLeft = leastLeft;
    const double rowEnd = width() - right;
    if (m_legend)
        for (const Curve &curve : m_curves) {
            legendWidths.push_back(at.sample + at.spacing + std::ceil(measure(curve.name)));
            if (leastLeft + legendWidths.back() > rowEnd)
                legendLeft = layout.titleColumn;
        }
    const int xLabelsOffset = at.xLabelsOffset;
    const int plotHeight = std::max(height() - top - at.Below(at.LegendRows(legendWidths, legendLeft, rowEnd)), 10);

    std::vector<TickLabel> yLabels = axisLabels(m_y, Qt::Vertical, plotHeight, metrics.height(), measure, half, half);
    for (const TickLabel &label : yLabels)
        widest = std::max(widest, label.rect.width());
    const int left =
        std::max(leastLeft, layout.titleColumn + static_cast<int>(std::ceil(std::max(room, widest))) + pad);
    layout.plot = QRect(left, top, std::max(width() - left - right, 10), plotHeight);
    const QRect &plot = layout.plot;

    for (TickLabel &label : yLabels)
        label.rect.translate(plot.left() - pad, plot.top() - 1);
    layout.y = std::move(yLabels);
    const int xLabelsTop = plot.bottom() + xLabelsOffset;
    layout.x = axisLabels(m_x, Qt::Horizontal, plot.width(), metrics.height(), measure, plot.left(),
                          width() - 1 - plot.right());
    for (TickLabel &label : layout.x)
        label.rect.translate(plot.left(), xLabelsTop);

    layout.xTitleTop = xLabelsTop + line + pad / 2;
    const double xTitleFull = std::ceil(measure(m_x.title));
    const double xTitleWidth = std::min(xTitleFull, double(width() - 2 * pad));
    layout.xTitleText =
        xTitleFull <= xTitleWidth
            ? m_x.title
            : QFontMetrics(m_textFont).elidedText(m_x.title, Qt::ElideRight, static_cast<int>(xTitleWidth));
    layout.xTitle = QRectF(std::clamp(plot.left() + std::floor((plot.width() - xTitleWidth) / 2), double(pad),
                                      width() - pad - xTitleWidth),
                           layout.xTitleTop, xTitleWidth, line);

    double legendX = legendLeft;
    int legendY = layout.xTitleTop + line + pad;
    for (std::size_t k = 0; k < legendWidths.size(); ++k) {
        if (legendX > legendLeft && legendX + legendWidths[k] > width() - right) {
            legendX = legendLeft;
            legendY += line + pad;
        }
        const QRectF entry(legendX, legendY, std::min(legendWidths[k], double(width() - right) - legendX), line);
        layout.legend.push_back(entry);
        const QString &name = m_curves[k].name;
        layout.legendNames.push_back(
            legendWidths[k] <= entry.width()
                ? name
                : QFontMetrics(m_textFont)
                      .elidedText(name, Qt::ElideRight, static_cast<int>(entry.width() - at.sample - at.spacing)));
        legendX += legendWidths[k] + at.between;
    }
    return layout;
}

void PlotWidget::paintFrame(QPainter &painter, const PlotLayout &layout, qreal ratio, bool vector) const
{
    painter.fillRect(rect(), palette().base());
    const QRect &plot = layout.plot;
    const int lineWidth = LineWidth();
    const QFontMetrics metrics(m_textFont);
    const int line = metrics.height();

    // Text laid out is drawn in the font it was laid out in: a painter in
    // another font lays it out again.
    painter.setFont(bolder(m_textFont));
    painter.setPen(palette().text().color());
    painter.drawStaticText(layout.title.topLeft(), boldText(layout.titleText));
    painter.setFont(m_textFont);

    // Grid and tick labels.
    const QPen grid(palette().mid().color().lighter(130), lineWidth);
    const QPen text(palette().text().color(), lineWidth);
    for (const TickLabel &label : layout.x) {
        const double sx = plot.left() + fraction(m_x, label.value) * plot.width();
        painter.setPen(grid);
        painter.drawLine(QPointF(sx, plot.top()), QPointF(sx, plot.bottom()));
    }
    for (const TickLabel &label : layout.y) {
        const double sy = plot.bottom() - fraction(m_y, label.value) * plot.height();
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), sy), QPointF(plot.right(), sy));
    }
    painter.setPen(text);
    for (const std::vector<TickLabel> *labels : {&layout.x, &layout.y})
        for (const TickLabel &label : *labels)
            painter.drawStaticText(label.rect.topLeft(), staticText(label.text));
    painter.drawRect(plot);
    painter.drawStaticText(layout.xTitle.topLeft(), staticText(layout.xTitleText));
    const int thickness = layout.titleColumn - 2;
    if (vector) { // an image in a drawing of lines and text would be a picture of them
        painter.save();
        painter.translate(2, plot.top());
        drawYTitle(painter, plot.height(), thickness);
        painter.restore();
    } else {
        painter.drawImage(QPoint(2, plot.top()), yTitleImage(plot.height(), thickness, ratio));
    }

    // The legend, in rows below the x axis's title.
    const double scale = m_textScale;
    const double sample = 18 * scale;
    for (std::size_t k = 0; k < layout.legend.size() && k < m_curves.size(); ++k) {
        const Curve &curve = m_curves[k];
        const QRectF &entry = layout.legend[k];
        QPen pen(curve.color, std::max(2, static_cast<int>(std::lround(2 * scale))));
        if (curve.dashed)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        const double middle = std::floor(entry.top() + line / 2.0);
        painter.drawLine(QPointF(entry.left(), middle), QPointF(entry.left() + sample, middle));
        painter.setPen(text);
        const double nameLeft = entry.left() + sample + 4 * scale;
        painter.drawStaticText(QPointF(std::round(nameLeft), entry.top()), staticText(layout.legendNames[k]));
    }
}

void PlotWidget::paintEvent(QPaintEvent *)
{
    const PlotLayout &layout = LaidOut();
    const QRect plot = layout.plot;
    QPainter painter(this);
    // Drawn at the resolution of what it is drawn on: the screen, or an
    // image or a drawing of lines (SVG) it is saved as, which take every
    // part drawn afresh, none of them kept as a picture.
    const QPaintDevice *target = painter.paintEngine()->paintDevice();
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const bool vector = painter.paintEngine()->type() != QPaintEngine::Raster;
    // Everything but the lines changes only with the axes, the size, the
    // title, the legend or the look: it is drawn into an image, kept while
    // none of them changes, and each repaint copies it and draws the lines.
    const FrameKey key{m_layoutKey, ratio, plot, m_textScale};
    const bool changed = !(key == m_lastKey);
    if (vector) {
        paintFrame(painter, layout, ratio, true);
    } else {
        m_lastKey = key;
        if (changed && m_changedLast) {
            // Changed at every repaint (the energy's tick axis grows each tick):
            // a kept image would only be drawn once, so the frame is drawn here.
            paintFrame(painter, layout, ratio, false);
        } else {
            if (!(key == m_frameKey) || m_frame.isNull()) {
                m_frameKey = key;
                // Kept at the same size, the image's memory is drawn over, not allocated afresh.
                if (m_frame.size() != size() * ratio || m_frame.devicePixelRatio() != ratio) {
                    m_frame = QImage(size() * ratio, QImage::Format_RGB32);
                    m_frame.setDevicePixelRatio(ratio);
                }
                QPainter framePainter(&m_frame);
                framePainter.setFont(m_textFont);
                paintFrame(framePainter, layout, ratio, false);
            }
            painter.drawImage(QPoint(0, 0), m_frame);
        }
        m_changedLast = changed;
    }

    // The range marked, and the one being marked, behind the lines.
    if (m_marked)
        drawBand(painter, plot, m_marked->first, m_marked->second);
    if (m_drag == Drag::Mark)
        drawBand(painter, plot, m_markFrom, m_markTo);

    // The lines, clipped to the plot.
    if (usable(m_x) && usable(m_y)) {
        const auto toScreen = [&](double x, double y) {
            return QPointF(plot.left() + fraction(m_x, x) * plot.width(),
                           plot.bottom() - fraction(m_y, y) * plot.height());
        };
        painter.save();
        painter.setClipRect(plot);
        const int lineWidth = LineWidth(); // thin lines take the painter's fast path
        for (const Curve &curve : m_curves) {
            QPen pen(curve.color, lineWidth);
            if (curve.dashed)
                pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            m_polyline.clear(); // kept from one repaint to the next, so that its storage is too
            for (const QPointF &p : curve.points) {
                if ((m_x.log && !(p.x() > 0)) || (m_y.log && !(p.y() > 0)) || !std::isfinite(p.x())
                    || !std::isfinite(p.y()))
                    continue;
                m_polyline.append(toScreen(p.x(), p.y()));
            }
            if (vector) // SVG keeps no clipping: the lines are cut at the plot's edges here
                drawClipped(painter, pen, QRectF(plot));
            else
                painter.drawPolyline(m_polyline);
        }
        painter.restore();
    }

    // The note, on a patch of the background, within the plot.
    if (!m_note.isEmpty()) {
        const QFontMetrics metrics(m_textFont);
        const int pad = std::max(2, static_cast<int>(std::lround(3 * m_textScale)));
        const QString note = metrics.elidedText(m_note, Qt::ElideRight, std::max(plot.width() - 4 * pad, 1));
        const QRect box(plot.right() - metrics.horizontalAdvance(note) - 3 * pad, plot.top() + pad,
                        metrics.horizontalAdvance(note) + 2 * pad, metrics.height());
        painter.fillRect(box, palette().base());
        painter.setFont(m_textFont);
        painter.setPen(palette().text().color());
        painter.drawText(box, Qt::AlignCenter, note);
    }
    drawReadout(painter, plot);
}

void PlotWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange) {
        ++m_frameGeneration;
        m_texts.clear();
        m_boldTexts.clear();
        m_yTitleKey.clear();
        if (event->type() == QEvent::FontChange) {
            m_textScale = 0; // the scaled font is made anew from the new one
            m_labelRoomScale = 0;
        }
    }
    QWidget::changeEvent(event);
}

// ---- Exploring with the mouse -----------------------------------------------

namespace {

// An axis's values as the view moves them: their logarithm on a logarithmic axis.
double toView(const AxisSpec &axis, double v) { return axis.log ? std::log10(v) : v; }
double fromView(const AxisSpec &axis, double u) { return axis.log ? std::pow(10.0, u) : u; }

// The axis over [low, high] of its view's values, if its numbers can still be
// told apart there and it is one that can be drawn.
std::optional<AxisSpec> viewed(const AxisSpec &axis, double low, double high)
{
    const double span = high - low;
    if (!std::isfinite(low) || !std::isfinite(high) || !(span > 0))
        return std::nullopt;
    const double least = axis.log ? 1e-9 : 1e-9 * std::max(std::abs(low), std::abs(high));
    if (!(span >= least) || !std::isnormal(span))
        return std::nullopt;
    AxisSpec result{axis.title, axis.log, fromView(axis, low), fromView(axis, high)};
    if (!usable(result))
        return std::nullopt;
    return result;
}

// A value for the readout: four significant figures, in decimals or, past
// a million or below a ten-thousandth, as a mantissa times a power of ten.
QString readoutNumber(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("—");
    QString text = QString::number(v, 'g', 4);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = text.left(e);
        const int exponent = text.mid(e + 1).toInt();
        text = (mantissa == QStringLiteral("1") ? QString() : mantissa + MultiplicationDot) + QStringLiteral("10")
               + superscript(exponent);
    }
    return text.replace(u'-', MinusSign);
}

} // namespace

QPointF PlotWidget::ValueAt(QPointF position) const
{
    const QRect plot = LaidOut().plot;
    const double fx = (position.x() - plot.left()) / plot.width();
    const double fy = (plot.bottom() - position.y()) / plot.height();
    const auto at = [](const AxisSpec &axis, double f) {
        const double low = toView(axis, axis.min);
        return fromView(axis, low + f * (toView(axis, axis.max) - low));
    };
    return {at(m_x, fx), at(m_y, fy)};
}

void PlotWidget::setView(const AxisSpec &x, const AxisSpec &y)
{
    m_x = x;
    m_y = y;
    m_viewMoved = true;
    update();
}

void PlotWidget::RestoreView()
{
    m_viewMoved = false;
    m_x = m_setX;
    m_y = m_setY;
    update();
}

bool PlotWidget::ZoomView(double factor, QPointF at)
{
    if (!usable(m_x) || !usable(m_y) || !(factor > 0) || !std::isfinite(factor))
        return false;
    const QPointF centre = ValueAt(at);
    const auto zoomed = [factor](const AxisSpec &axis, double value) {
        const double c = toView(axis, value);
        return viewed(axis, c + (toView(axis, axis.min) - c) * factor, c + (toView(axis, axis.max) - c) * factor);
    };
    const std::optional<AxisSpec> x = zoomed(m_x, centre.x());
    const std::optional<AxisSpec> y = zoomed(m_y, centre.y());
    if (!x || !y)
        return false;
    setView(*x, *y);
    return true;
}

void PlotWidget::SetMarkedRange(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    m_marked = std::pair(std::min(from, to), std::max(from, to));
    update();
}

void PlotWidget::ClearMarkedRange()
{
    m_marked.reset();
    update();
}

QString PlotWidget::Readout() const
{
    if (!m_hover || !usable(m_x) || !usable(m_y))
        return {};
    const QPointF value = ValueAt(*m_hover);
    return m_x.title + QStringLiteral(": ") + readoutNumber(value.x()) + u'\n' + m_y.title + QStringLiteral(": ")
           + readoutNumber(value.y());
}

void PlotWidget::drawBand(QPainter &painter, const QRect &plot, double from, double to) const
{
    if (!usable(m_x) || (m_x.log && !(std::min(from, to) > 0)))
        return;
    const auto screen = [&](double v) {
        return std::clamp(plot.left() + fraction(m_x, v) * plot.width(), double(plot.left()), double(plot.right()));
    };
    const double left = screen(std::min(from, to));
    const double right = screen(std::max(from, to));
    QColor shade = palette().highlight().color();
    shade.setAlpha(60);
    painter.fillRect(QRectF(left, plot.top(), std::max(right - left, 1.0), plot.height()), shade);
}

void PlotWidget::drawReadout(QPainter &painter, const QRect &plot) const
{
    const QString readout = Readout();
    if (readout.isEmpty())
        return;
    const QFontMetrics metrics(m_textFont);
    const int pad = std::max(2, static_cast<int>(std::lround(3 * m_textScale)));
    QStringList lines = readout.split(u'\n');
    int width = 0;
    for (QString &line : lines) {
        line = metrics.elidedText(line, Qt::ElideRight, std::max(plot.width() - 4 * pad, 1));
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    const QRect box(plot.left() + pad, plot.top() + pad, width + 2 * pad,
                    metrics.height() * static_cast<int>(lines.size()));
    painter.fillRect(box, palette().base());
    painter.setFont(m_textFont);
    painter.setPen(palette().text().color());
    for (qsizetype k = 0; k < lines.size(); ++k)
        painter.drawText(
            QRect(box.left() + pad, box.top() + static_cast<int>(k) * metrics.height(), width, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
}

void PlotWidget::wheelEvent(QWheelEvent *event)
{
    // Over the lines only: elsewhere the wheel scrolls the window the plot is in.
    const QPointF at = event->position();
    const double steps = event->angleDelta().y() / 120.0;
    if (!LaidOut().plot.contains(at.toPoint()) || steps == 0) {
        event->ignore();
        return;
    }
    ZoomView(std::pow(0.8, steps), at);
    event->accept();
}

void PlotWidget::mousePressEvent(QMouseEvent *event)
{
    const QRect plot = LaidOut().plot;
    if (event->button() != Qt::LeftButton || !plot.contains(event->position().toPoint()) || !usable(m_x)
        || !usable(m_y)) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragStart = event->position();
    if (event->modifiers() & Qt::ShiftModifier) {
        m_drag = Drag::Mark;
        m_markFrom = m_markTo = ValueAt(m_dragStart).x();
    } else {
        m_drag = Drag::Pan;
        m_dragX = m_x;
        m_dragY = m_y;
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void PlotWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QRect plot = LaidOut().plot;
    const QPointF at = event->position();
    if (m_drag == Drag::Pan) {
        const auto moved = [](const AxisSpec &axis, double by) {
            const double low = toView(axis, axis.min);
            const double high = toView(axis, axis.max);
            const double shift = by * (high - low);
            return viewed(axis, low + shift, high + shift);
        };
        const std::optional<AxisSpec> x = moved(m_dragX, -(at.x() - m_dragStart.x()) / plot.width());
        const std::optional<AxisSpec> y = moved(m_dragY, (at.y() - m_dragStart.y()) / plot.height());
        if (x && y && (at - m_dragStart).manhattanLength() >= 1)
            setView(*x, *y);
    } else if (m_drag == Drag::Mark) {
        const double x = std::clamp(at.x(), double(plot.left()), double(plot.right()));
        m_markTo = ValueAt(QPointF(x, at.y())).x();
        update();
    }
    const std::optional<QPointF> hover = plot.contains(at.toPoint()) ? std::optional(at) : std::nullopt;
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void PlotWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = m_drag;
    m_drag = Drag::None;
    unsetCursor();
    if (drag == Drag::Mark) {
        update();
        // A click is no range: the drag must cover a few pixels.
        const double from = std::min(m_markFrom, m_markTo);
        const double to = std::max(m_markFrom, m_markTo);
        if (std::abs(event->position().x() - m_dragStart.x()) >= 3 && from < to)
            emit RangeMarked(from, to);
    }
    event->accept();
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    RestoreView();
    event->accept();
}

void PlotWidget::leaveEvent(QEvent *event)
{
    if (m_hover) {
        m_hover.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

void PlotWidget::AddMenuAction(QAction *action) { m_menuActions.append(action); }

QString PlotWidget::ImageName() const
{
    QString name = m_title.trimmed();
    name.replace(u'/', u'-');
    return name.isEmpty() ? QStringLiteral("plot") : name;
}

QMenu *PlotWidget::ContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *save = menu->addAction(QStringLiteral("Сохранить изображение…"));
    connect(save, &QAction::triggered, this, [this] { SaveImageAs(this, ImageName()); });
    if (!m_menuActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_menuActions);
    }
    return menu;
}

void PlotWidget::contextMenuEvent(QContextMenuEvent *event)
{
    m_hover.reset(); // the readout is of the cursor, not part of the plot saved
    update();
    QMenu *menu = ContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
