#pragma once

// Where the programs' windows go on the screen: plain rules over rectangles
// in logical pixels, frames included.

#include <QPoint>
#include <QRect>
#include <QSize>

/// Where a window of geometry window goes on a screen whose available area is
/// available: at its own place where it fits, moved the least to lie within
/// the area; along an axis where it does not fit, with the edge named in
/// controls (where its controls are) on the area's.
QPoint FitOnScreen(const QRect &window, const QRect &available, Qt::Alignment controls);

/// Where a second window goes beside the main window's frame main, whose
/// drawing it should not cover: beside main, on the side with more room, as
/// wide as that room allows between minimum and preferred, where either side
/// has room for the minimum; otherwise of a size between minimum and
/// preferred where it covers the least of drawing, then is the largest, then
/// covers the least of main. Within available where the minimum fits it, else
/// from its top left corner.
QRect PlaceBeside(const QRect &main, const QRect &drawing, QSize preferred, QSize minimum, const QRect &available);
