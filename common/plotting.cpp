/*
 * Prepares data for drawing: bins become an outline, a long series is thinned, and points give an
 * axis range. The functions keep no state.
 */
#include "common/plotting.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // Integer division: last = 4001 with limit 1500 gives stride 2, so 0 to 100 are followed by
    // 102, 104 and so on to 4000, and 4001 is appended below.
    const int stride = std::max(1, last / std::max(limit, 1));
    for (int t = 0; t <= last; t += t < 100 ? 1 : stride)
        indices.push_back(t);
    if (indices.empty() || indices.back() != last)
        indices.push_back(last);
    return indices;
}

std::pair<double, double> RangeOf(const QList<QPointF> &points, bool alongY, bool positiveOnly, double fallbackMin,
                                  double fallbackMax)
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
    // Still infinity against minus infinity when no point was usable.
    if (!(low <= high))
        return {fallbackMin, fallbackMax};
    // Padding by a factor keeps the lower end above 0, as a logarithmic axis needs: 3 to 10
    // becomes 2 to 15.
    if (positiveOnly)
        return {low / 1.5, high * 1.5};
    if (low == high)
        return {low - 1, high + 1};
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}
