#pragma once

// Reading what a drawing area shows, in tests.

#include "common/drawingarea.h"

#include <QRect>

/// The bounding box of the pixels of colour rgb (0xRRGGBB, or -1 for blank)
/// within part of the area (all of it by default), or an empty rect.
inline QRect ExtentOf(const DrawingArea &area, long long rgb, QRect within = QRect())
{
    if (within.isNull())
        within = area.rect();
    within &= area.rect();
    QRect extent;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (area.pixelAt(x, y) == rgb)
                extent |= QRect(x, y, 1, 1);
    return extent;
}
