#pragma once

// Reading what a drawing area shows, in tests, in the colour encoding the
// area's setters take (TColor: 0xBBGGRR).

#include "common/drawingarea.h"

#include <QImage>
#include <QRect>

#include <cmath>

/// What PixelAt() gives where nothing is drawn.
inline constexpr long long Blank = -1;

/// The area's logical pixel at (x, y), read at its centre, as a TColor, or
/// Blank where nothing is drawn or outside the area.
inline long long PixelAt(const DrawingArea &area, int x, int y)
{
    const QImage &image = area.image();
    const qreal scale = image.devicePixelRatio();
    if (scale != 1) {
        x = static_cast<int>(std::floor((x + 0.5) * scale));
        y = static_cast<int>(std::floor((y + 0.5) * scale));
    }
    if (!image.valid(x, y))
        return Blank;
    const QRgb pixel = image.pixel(x, y);
    if (qAlpha(pixel) == 0)
        return Blank;
    return static_cast<long long>(static_cast<TColor>(qRed(pixel)) | static_cast<TColor>(qGreen(pixel)) << 8
                                  | static_cast<TColor>(qBlue(pixel)) << 16);
}

/// The bounding box of the pixels of colour (a TColor, or Blank) within part
/// of the area (all of it by default), or an empty rect.
inline QRect ExtentOfColour(const DrawingArea &area, long long colour, QRect within = QRect())
{
    if (within.isNull())
        within = area.rect();
    within &= area.rect();
    QRect extent;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (PixelAt(area, x, y) == colour)
                extent |= QRect(x, y, 1, 1);
    return extent;
}
