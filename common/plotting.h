#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <utility>
#include <vector>

// Shaping measurements into the lines of a PlotWidget.

/// The outline of a histogram: for bin k from edges[k] to edges[k + 1], a
/// flat step at values[k], starting and ending at 0 (edges has one entry
/// more than values).
QList<QPointF> Steps(const std::vector<double> &edges, const std::vector<double> &values);

/// Indices 0..last of a series to plot: all of the first hundred, then about
/// one in last / limit, and always last, so that a long series stays cheap
/// to draw and its start shows on logarithmic axes.
std::vector<int> PlottedIndices(int last, int limit = 1500);

/// The range [min, max] of values padded a little, or [fallbackMin,
/// fallbackMax] when there are none; with positiveOnly, values <= 0 are ignored.
std::pair<double, double> RangeOf(const QList<QPointF> &points, bool alongY, bool positiveOnly, double fallbackMin,
                                  double fallbackMax);
