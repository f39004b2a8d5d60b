#pragma once

#include "common/circleraster.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

/// A colour as a 24-bit value in blue-green-red byte order (0xFF0000 is blue).
using TColor = std::uint32_t;

inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;

/// A fixed-size drawing surface in whole pixels, origin top-left, backed by an
/// image: the program draws into the image and the widget repaints itself from
/// it, so the last frame survives the window being covered. Drawing marks a
/// dirty rectangle; Flush() schedules one screen update of it. Coordinates are
/// the widget's (logical) pixels; the image has the screen's resolution, so on
/// a scaled screen edges fall on device pixels and outlines stay one logical
/// pixel thick.
class DrawingArea : public QWidget
{
    Q_OBJECT

public:
    explicit DrawingArea(QWidget *parent = nullptr);

    /// Outline colour of later rectangles and ellipses.
    void SetPenColor(TColor color) { m_pen = toArgb(color); }
    /// Fill colour of later FillAll(), rectangles and ellipses.
    void SetBrushColor(TColor color) { m_brush = toArgb(color); }
    /// Fills the whole surface with the brush colour.
    void FillAll();
    /// Makes the surface blank again: the parent's background shows through.
    void Erase();
    /// Rectangle covering pixels x1..x2-1, y1..y2-1: brush inside, 1-pixel pen outline.
    void Rectangle(int x1, int y1, int x2, int y2);
    /// Ellipse inscribed in the box x1..x2-1, y1..y2-1 (corners in any order):
    /// brush inside, 1-pixel pen outline, no antialiasing.
    void Ellipse(int x1, int y1, int x2, int y2)
    {
        // Nearly every ellipse of a run is the last size again, in one
        // colour, wholly on an unscaled image: stamped from the rows kept.
        // (The stamp is made only for an unscaled image, so these logical
        // pixels are device pixels.)
        const long long left = std::min(x1, x2);
        const long long top = std::min(y1, y2);
        const long long width = std::max(x1, x2) - left;
        const long long height = std::max(y1, y2) - top;
        if (m_logicalSize == size() && m_raster.StampFits(left, top, width, height, m_pen, m_brush)) {
            stamp(left, top, width, height);
            return;
        }
        drawEllipse(x1, y1, x2, y2);
    }

    /// Hints that the box x1..x2-1, y1..y2-1 will soon be drawn on, so that
    /// its pixels are fetched meanwhile; draws nothing.
    void Prefetch(int x1, int y1, int x2, int y2) const
    {
        if (m_scale != 1) {
            prefetchScaled(x1, y1, x2, y2);
            return;
        }
        prefetchDevice(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    }

    /// Schedules one repaint of everything drawn since the last flush.
    void Flush();
    /// Flushes when at least intervalMs milliseconds have passed since the last flush.
    void FlushIfDue(int intervalMs);

    /// The backing image in device pixels (premultiplied ARGB; blank pixels
    /// are transparent), with the device pixel ratio it was drawn at.
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr std::uint32_t toArgb(TColor color)
    {
        const std::uint32_t r = color & 0xFFu;
        const std::uint32_t g = (color >> 8) & 0xFFu;
        const std::uint32_t b = (color >> 16) & 0xFFu;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    // A hidden widget gets its resize event only when shown, but may be drawn
    // on before that. Cheap, as every drawing operation asks: the scale is
    // looked at again on resizing and painting.
    void matchImageToSize()
    {
        if (m_image.isNull() || m_logicalSize != size())
            matchImageToScreen();
    }
    void matchImageToScreen();
    // A logical coordinate in device pixels.
    long long toDevice(long long logical) const
    {
        return m_scale == 1 ? logical : std::llround(static_cast<double>(logical) * m_scale);
    }
    // Clips a box of device pixels, corners in order, to the image; false
    // where nothing of it is left.
    bool clipToImage(long long &left, long long &top, long long &right, long long &bottom) const
    {
        left = std::max(left, 0LL);
        top = std::max(top, 0LL);
        right = std::min(right, m_deviceWidth);
        bottom = std::min(bottom, m_deviceHeight);
        return left < right && top < bottom;
    }
    // Marks a rectangle of device pixels as drawn.
    void markDirty(long long left, long long top, long long right, long long bottom)
    {
        if (!clipToImage(left, top, right, bottom))
            return;
        m_dirty.left = std::min(m_dirty.left, left);
        m_dirty.top = std::min(m_dirty.top, top);
        m_dirty.right = std::max(m_dirty.right, right);
        m_dirty.bottom = std::max(m_dirty.bottom, bottom);
    }

    QImage m_image;
    long long m_deviceWidth = 0; // the image's size, asked for on every drawing operation
    long long m_deviceHeight = 0;
    qsizetype m_stride = 0;    // the image's bytes per line
    uchar *m_pixels = nullptr; // see pixels()
    QSize m_logicalSize;       // the widget's size the image was made for
    qreal m_scale = 1;         // device pixels per logical pixel
    long long m_outline = 1;   // outline thickness in device pixels
    std::uint32_t m_pen = 0xFF000000u;
    std::uint32_t m_brush = 0xFFFFFFFFu;
    // Drawn since the last flush, in device pixels; empty while left >= right.
    struct DeviceBounds
    {
        long long left = std::numeric_limits<long long>::max();
        long long top = std::numeric_limits<long long>::max();
        long long right = std::numeric_limits<long long>::min();
        long long bottom = std::numeric_limits<long long>::min();
    };
    DeviceBounds m_dirty;
    QElapsedTimer m_sinceFlush;
    // The fastest stamp path, as the machine and the literal paths' switch
    // allow; the raster takes it while the image is unscaled.
    const CircleRaster::StampPath m_stampPath = CircleRaster::Fastest();
    CircleRaster m_raster;
    // The image's pixels, for writing. QImage::bits() detaches on every call,
    // which costs as much as stamping half a circle; the pointer it gave is
    // kept while the image holds those pixels and shares them with no copy
    // (one of image()), and asked for again otherwise.
    uchar *pixels()
    {
        if (!m_image.isDetached() || m_image.constBits() != m_pixels)
            m_pixels = m_image.bits();
        return m_pixels;
    }
    void prefetchScaled(int x1, int y1, int x2, int y2) const;
    // Prefetches a box of device pixels, corners in order.
    void prefetchDevice(long long left, long long top, long long right, long long bottom) const
    {
        if (!clipToImage(left, top, right, bottom))
            return;
        const uchar *first = m_image.constBits() + top * m_stride + left * 4; // each row's first pixel and last
        const long long last = (right - 1 - left) * 4;
        for (long long y = top; y < bottom; ++y, first += m_stride) {
            __builtin_prefetch(first, 1);
            __builtin_prefetch(first + last, 1);
        }
    }
    void drawEllipse(int x1, int y1, int x2, int y2);
    // Stamps the raster's kept circle in the pen colour on a box where it fits.
    void stamp(long long left, long long top, long long width, long long height);
    // Tells the raster the image's geometry and the stamp path it takes.
    void shareGeometry();
};
