#include "common/plotting.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

QChartView *NewPlot(const QString &title, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

QLineSeries *AddLine(QChart *chart, const QString &name)
{
    auto *series = new QLineSeries;
    series->setName(name);
    chart->addSeries(series);
    return series;
}

namespace {

QAbstractAxis *axisFor(QChart *chart, Qt::Alignment side, const AxisSpec &spec)
{
    const Qt::Orientation orientation = side == Qt::AlignBottom ? Qt::Horizontal : Qt::Vertical;
    const QList<QAbstractAxis *> present = chart->axes(orientation);
    QAbstractAxis *axis = present.isEmpty() ? nullptr : present.front();
    const QAbstractAxis::AxisType wanted = spec.log ? QAbstractAxis::AxisTypeLogValue : QAbstractAxis::AxisTypeValue;
    if (axis && axis->type() != wanted) {
        // Removed while shown, an axis leaves its labels drawn unless hidden first.
        axis->hide();
        for (QAbstractSeries *series : chart->series())
            series->detachAxis(axis);
        chart->removeAxis(axis);
        delete axis;
        axis = nullptr;
    }
    if (!axis) {
        if (spec.log) {
            auto *log = new QLogValueAxis;
            log->setLabelFormat(QStringLiteral("%.0e"));
            axis = log;
        } else {
            auto *linear = new QValueAxis;
            linear->setLabelFormat(QStringLiteral("%g"));
            axis = linear;
        }
        chart->addAxis(axis, side);
        for (QAbstractSeries *series : chart->series())
            series->attachAxis(axis);
    }
    axis->setTitleText(spec.title);
    if (auto *log = qobject_cast<QLogValueAxis *>(axis)) {
        // A tick every decade, or every few over a wide range, so that the labels stay legible.
        const double decades = std::log10(spec.max / spec.min);
        const double step = std::isfinite(decades) ? std::max(1.0, std::ceil(decades / 6)) : 1;
        log->setBase(std::pow(10.0, step));
        log->setLabelFormat(spec.max / spec.min < 1e4 ? QStringLiteral("%g") : QStringLiteral("%.0e"));
        log->setMinorTickCount(step > 1 ? 0 : -1);
    }
    axis->setRange(spec.min, spec.max);
    if (auto *linear = qobject_cast<QValueAxis *>(axis))
        linear->applyNiceNumbers();
    return axis;
}

} // namespace

void SetAxes(QChart *chart, const AxisSpec &x, const AxisSpec &y)
{
    axisFor(chart, Qt::AlignBottom, x);
    axisFor(chart, Qt::AlignLeft, y);
}

QList<QPointF> Steps(const std::vector<double> &edges, const std::vector<double> &values)
{
    QList<QPointF> points;
    if (values.empty() || edges.size() != values.size() + 1)
        return points;
    points.reserve(static_cast<qsizetype>(2 * values.size() + 2));
    points.append({edges.front(), 0});
    for (std::size_t k = 0; k < values.size(); ++k) {
        points.append({edges[k], values[k]});
        points.append({edges[k + 1], values[k]});
    }
    points.append({edges.back(), 0});
    return points;
}

std::vector<int> PlottedIndices(int last, int limit)
{
    std::vector<int> indices;
    const int stride = std::max(1, last / std::max(limit, 1));
    for (int t = 0; t <= last; t += t < 100 ? 1 : stride)
        indices.push_back(t);
    if (indices.empty() || indices.back() != last)
        indices.push_back(last);
    return indices;
}

std::pair<double, double> RangeOf(const QList<QPointF> &points, bool alongY, bool positiveOnly,
                                  double fallbackMin, double fallbackMax)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const QPointF &p : points) {
        const double v = alongY ? p.y() : p.x();
        if (!std::isfinite(v) || (positiveOnly && v <= 0))
            continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (!(low <= high))
        return {fallbackMin, fallbackMax};
    if (positiveOnly)
        return {low / 1.5, high * 1.5};
    if (low == high)
        return {low - 1, high + 1};
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}
