#include "common/plotwidget.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Where a value lies along an axis, 0 at its minimum and 1 at its maximum.
double fraction(const AxisSpec &axis, double v)
{
    if (axis.log)
        return (std::log10(v) - std::log10(axis.min)) / (std::log10(axis.max) - std::log10(axis.min));
    return (v - axis.min) / (axis.max - axis.min);
}

bool usable(const AxisSpec &axis)
{
    if (!(axis.max > axis.min) || !std::isfinite(axis.min) || !std::isfinite(axis.max))
        return false;
    return !axis.log || axis.min > 0;
}

QString label(const AxisSpec &axis, double v)
{
    if (axis.log && (v >= 1e4 || v < 1e-3))
        return QString::number(v, 'e', 0);
    return QString::number(v, 'g', 6);
}

} // namespace

PlotWidget::PlotWidget(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    const bool titled = x.title != m_x.title || y.title != m_y.title;
    const int margin = rightMargin();
    m_x = x;
    m_y = y;
    if (titled || rightMargin() != margin) // the least size follows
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

std::vector<double> PlotWidget::Ticks(const AxisSpec &axis)
{
    std::vector<double> ticks;
    if (!usable(axis))
        return ticks;
    if (axis.log) {
        const double first = std::ceil(std::log10(axis.min) - 1e-9);
        const double last = std::floor(std::log10(axis.max) + 1e-9);
        const double step = std::max(1.0, std::ceil((last - first + 1) / 7));
        for (double e = first; e <= last; e += step)
            ticks.push_back(std::pow(10.0, e));
        return ticks;
    }
    const double raw = (axis.max - axis.min) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= raw)
            break;
    }
    for (double v = std::ceil(axis.min / step - 1e-9) * step; v <= axis.max + step * 1e-9; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0 : v);
    return ticks;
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

const QStaticText &PlotWidget::staticText(const QString &text) const { return laidOut(m_texts, text, font()); }

const QStaticText &PlotWidget::boldText(const QString &text) const
{
    return laidOut(m_boldTexts, text, bolder(font()));
}

const QImage &PlotWidget::yTitleImage(int length, int thickness) const
{
    // Turned text takes the painter's slow path, glyph by glyph as outlines,
    // and costs more than the rest of a repaint: it is drawn once into an
    // image, thickness x length pixels, with the text reading upwards along it.
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(length)
                            .arg(thickness)
                            .arg(ratio)
                            .arg(palette().text().color().rgba())
                            .arg(font().key())
                        + m_y.title;
    if (key != m_yTitleKey) {
        m_yTitleKey = key;
        m_yTitleImage = QImage(QSize(thickness, length + 1) * ratio, QImage::Format_ARGB32_Premultiplied);
        m_yTitleImage.setDevicePixelRatio(ratio);
        m_yTitleImage.fill(Qt::transparent);
        QPainter painter(&m_yTitleImage);
        painter.setFont(font());
        painter.setPen(palette().text().color());
        painter.translate(0, length / 2);
        painter.rotate(-90);
        painter.drawText(QRect(-length / 2, 0, length, thickness), Qt::AlignHCenter, m_y.title);
    }
    return m_yTitleImage;
}

namespace {

// The least plot, and the room kept right of the legend and the plot.
constexpr int LeastPlotWidth = 100;
constexpr int LeastPlotHeight = 60;
constexpr int LegendMargin = 4;
constexpr int PlotMargin = 12;

} // namespace

int PlotWidget::leftMargin() const
{
    const QFontMetrics metrics = fontMetrics();
    return metrics.height() + metrics.horizontalAdvance(QStringLiteral("-0.00000")) + 6;
}

int PlotWidget::legendEntryWidth(const Curve &curve) const { return 22 + fontMetrics().horizontalAdvance(curve.name); }

std::vector<QPoint> PlotWidget::legendPlaces(int width) const
{
    // One row from the plot's left edge, wrapped where an entry would pass
    // the right margin (a row holds at least one entry).
    std::vector<QPoint> places;
    if (!m_legend)
        return places;
    const int left = leftMargin();
    int x = left;
    int row = 0;
    for (const Curve &curve : m_curves) {
        const int entry = legendEntryWidth(curve);
        if (x > left && x + entry > width - LegendMargin) {
            x = left;
            ++row;
        }
        places.push_back(QPoint(x, row));
        x += entry + 14;
    }
    return places;
}

int PlotWidget::legendRows(int width) const
{
    const std::vector<QPoint> places = legendPlaces(width);
    return places.empty() ? 0 : places.back().y() + 1;
}

int PlotWidget::rightMargin() const
{
    // The x axis's last label is centred on its tick, at the plot's right end or near it.
    const std::vector<double> ticks = Ticks(m_x);
    if (ticks.empty())
        return PlotMargin;
    return std::max(PlotMargin, fontMetrics().horizontalAdvance(label(m_x, ticks.back())) / 2 + 2);
}

QRect PlotWidget::plotRectAt(QSize size) const
{
    // Room for the title above, the y labels and title to the left, the x
    // labels, title and legend below.
    const int line = fontMetrics().height();
    const int left = leftMargin();
    return QRect(left, line + 8, std::max(size.width() - left - rightMargin(), 10),
                 std::max(size.height() - (line + 8) - (2 * line + 8) - legendRows(size.width()) * (line + 4), 10));
}

QSize PlotWidget::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int left = leftMargin();
    int width = left + std::max(LeastPlotWidth, metrics.horizontalAdvance(m_x.title)) + rightMargin();
    width = std::max(width, QFontMetrics(bolder(font())).horizontalAdvance(m_title) + 2 * LegendMargin);
    if (m_legend)
        for (const Curve &curve : m_curves)
            width = std::max(width, left + legendEntryWidth(curve) + LegendMargin);
    // The y axis's title runs along the plot's height.
    const int plotHeight = std::max(LeastPlotHeight, metrics.horizontalAdvance(m_y.title) + 4);
    const int line = metrics.height();
    return QSize(width, (line + 8) + plotHeight + (2 * line + 8) + legendRows(width) * (line + 4));
}

bool PlotWidget::TextsFit() const
{
    const QFontMetrics metrics = fontMetrics();
    const QRect plot = plotRect();
    if (plot.height() < metrics.horizontalAdvance(m_y.title) || plot.width() < metrics.horizontalAdvance(m_x.title))
        return false;
    if (QFontMetrics(bolder(font())).horizontalAdvance(m_title) > width())
        return false;
    const int line = metrics.height();
    if (usable(m_x) && usable(m_y))
        for (double t : Ticks(m_x)) {
            const double x = plot.left() + fraction(m_x, t) * plot.width();
            if (x + metrics.horizontalAdvance(label(m_x, t)) / 2.0 > width())
                return false;
        }
    const std::vector<QPoint> places = legendPlaces(width());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const int bottom = plot.bottom() + 2 * line + 6 + places[k].y() * (line + 4) + line;
        if (places[k].x() + legendEntryWidth(m_curves[k]) > width() || bottom > height())
            return false;
    }
    return plot.right() < width() && plot.bottom() + 2 * line + 2 <= height();
}

void PlotWidget::paintFrame(QPainter &painter, const QRect &plot) const
{
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();

    // Text laid out is drawn in the font it was laid out in: a painter in
    // another font lays it out again.
    painter.setFont(bolder(font()));
    painter.setPen(palette().text().color());
    const QStaticText &title = boldText(m_title);
    painter.drawStaticText(QPointF(std::floor((width() - title.size().width()) / 2),
                                   std::floor(2 + (line + 4 - title.size().height()) / 2)),
                           title);
    painter.setFont(font());

    const auto toScreen = [&](double x, double y) {
        return QPointF(plot.left() + fraction(m_x, x) * plot.width(), plot.bottom() - fraction(m_y, y) * plot.height());
    };

    // Grid and tick labels.
    const QColor grid = palette().mid().color().lighter(130);
    if (usable(m_x) && usable(m_y)) {
        for (double t : Ticks(m_x)) {
            const double sx = toScreen(t, m_y.min).x();
            painter.setPen(grid);
            painter.drawLine(QPointF(sx, plot.top()), QPointF(sx, plot.bottom()));
            painter.setPen(palette().text().color());
            const QStaticText &text = staticText(label(m_x, t));
            painter.drawStaticText(QPointF(sx - text.size().width() / 2, plot.bottom() + 2), text);
        }
        for (double t : Ticks(m_y)) {
            const double sy = toScreen(m_x.min, t).y();
            painter.setPen(grid);
            painter.drawLine(QPointF(plot.left(), sy), QPointF(plot.right(), sy));
            painter.setPen(palette().text().color());
            const QStaticText &text = staticText(label(m_y, t));
            painter.drawStaticText(QPointF(plot.left() - 4 - text.size().width(), sy - text.size().height() / 2), text);
        }
    }
    painter.setPen(palette().text().color());
    painter.drawRect(plot);
    const QStaticText &xTitle = staticText(m_x.title);
    painter.drawStaticText(
        QPointF(plot.left() + std::floor((plot.width() - xTitle.size().width()) / 2), plot.bottom() + line + 2),
        xTitle);
    painter.drawImage(QPoint(2, plot.center().y() - plot.height() / 2), yTitleImage(plot.height(), line + 2));

    // The legend, from one row below the x axis's title, on as many rows as the width needs.
    const std::vector<QPoint> places = legendPlaces(width());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Curve &curve = m_curves[k];
        const int x = places[k].x();
        const int y = plot.bottom() + 2 * line + 6 + places[k].y() * (line + 4);
        QPen pen(curve.color, 2);
        if (curve.dashed)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(x, y + line / 2, x + 18, y + line / 2);
        painter.setPen(palette().text().color());
        painter.drawStaticText(QPoint(x + 22, y), staticText(curve.name));
    }
}

void PlotWidget::paintEvent(QPaintEvent *)
{
    const QRect plot = plotRect();
    // Everything but the lines changes only with the axes, the size, the
    // title, the legend or the look: it is drawn into an image, kept while
    // none of them changes, and each repaint copies it and draws the lines.
    const qreal ratio = devicePixelRatioF();
    const FrameKey key{size(), ratio, m_x, m_y, m_frameGeneration};
    const bool changed = !(key == m_lastKey);
    m_lastKey = key;
    QPainter painter(this);
    if (changed && m_changedLast) {
        // Changed at every repaint (the energy's tick axis grows each tick):
        // a kept image would only be drawn once, so the frame is drawn here.
        paintFrame(painter, plot);
    } else {
        if (!(key == m_frameKey) || m_frame.isNull()) {
            m_frameKey = key;
            // Kept at the same size, the image's memory is drawn over, not allocated afresh.
            if (m_frame.size() != size() * ratio || m_frame.devicePixelRatio() != ratio) {
                m_frame = QImage(size() * ratio, QImage::Format_RGB32);
                m_frame.setDevicePixelRatio(ratio);
            }
            QPainter framePainter(&m_frame);
            framePainter.setFont(font());
            paintFrame(framePainter, plot);
        }
        painter.drawImage(QPoint(0, 0), m_frame);
    }
    m_changedLast = changed;

    // The lines, clipped to the plot.
    if (usable(m_x) && usable(m_y)) {
        const auto toScreen = [&](double x, double y) {
            return QPointF(plot.left() + fraction(m_x, x) * plot.width(),
                           plot.bottom() - fraction(m_y, y) * plot.height());
        };
        painter.setClipRect(plot);
        for (const Curve &curve : m_curves) {
            QPen pen(curve.color, 1); // thin lines take the painter's fast path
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
            painter.drawPolyline(m_polyline);
        }
    }
}

void PlotWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange) {
        ++m_frameGeneration;
        m_texts.clear();
        m_boldTexts.clear();
        m_yTitleKey.clear();
    }
    QWidget::changeEvent(event);
}
