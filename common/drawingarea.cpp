/*
 * Draws shapes into a backing image kept at the screen's resolution and copies parts of that image
 * to the widget when Qt asks for a repaint. Shapes arrive in logical pixels, are converted to
 * device pixels and handed to the raster, and widen a dirty rectangle that Flush() turns into one
 * update request. The cached size, stride, scale and outline all describe the current image, so
 * they change together in matchImageToScreen(), which then passes them on to the raster.
 */
#include "common/drawingarea.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

DrawingArea::DrawingArea(QWidget *parent)
    : QWidget(parent)
{
    // Started here because FlushIfDue() may read the timer, and Flush() restart it, before any
    // flush has happened.
    m_sinceFlush.start();
}

void DrawingArea::shareGeometry()
{
    // Shapes are in device pixels: worked out again for a new geometry. The
    // stamp is made only for an unscaled image, where the inline path in
    // Ellipse() may take logical pixels for device pixels.
    m_raster.SetGeometry(m_deviceWidth, m_deviceHeight, m_stride, m_outline,
                         m_scale == 1 ? m_stampPath : CircleRaster::StampPath::Rows);
}

void DrawingArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    matchImageToScreen();
}

void DrawingArea::matchImageToScreen()
{
    // A window moved to a screen of another scale keeps what it showed, rescaled.
    const qreal scale = devicePixelRatioF();
    // Rounds like toDevice(): a width of 101 at scale 1.5 is 151.5, so 152 device pixels both here
    // and for a shape's right edge.
    const QSize deviceSize = (QSizeF(size()) * scale).toSize();
    if (m_image.size() == deviceSize && m_scale == scale && m_logicalSize == size())
        return;
    QImage resized(deviceSize, QImage::Format_ARGB32_Premultiplied);
    resized.setDevicePixelRatio(scale);
    resized.fill(Qt::transparent);
    if (!m_image.isNull()) {
        QPainter painter(&resized);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), m_image);
    }
    m_image = std::move(resized);
    m_deviceWidth = m_image.width();
    m_deviceHeight = m_image.height();
    m_stride = m_image.bytesPerLine();
    m_logicalSize = size();
    m_scale = scale;
    // The lower bound keeps the outline visible at scales below 0.5, which would round to 0; scale
    // 1.25 gives 1 and 1.5 gives 2.
    m_outline = std::max(1LL, std::llround(scale));
    // The old bounds were counted in the previous image's pixels and mean nothing in the new one.
    m_dirty = DeviceBounds{};
    shareGeometry();
}

void DrawingArea::paintEvent(QPaintEvent *event)
{
    // A change of scale alone is caught here, since the check made by drawing calls compares only
    // the logical size.
    matchImageToScreen();
    QPainter painter(this);
    const QRect part = event->rect();
    painter.drawImage(part, m_image,
                      QRectF(part.x() * m_scale, part.y() * m_scale, part.width() * m_scale, part.height() * m_scale));
}

void DrawingArea::FillAll()
{
    matchImageToSize();
    m_image.fill(m_brush);
    markDirty(0, 0, m_deviceWidth, m_deviceHeight);
}

void DrawingArea::Erase()
{
    matchImageToSize();
    m_image.fill(Qt::transparent);
    markDirty(0, 0, m_deviceWidth, m_deviceHeight);
}

void DrawingArea::Rectangle(int x1, int y1, int x2, int y2)
{
    matchImageToSize();
    // Each edge is converted by itself, so neighbours meet without gap or overlap: at scale 1.5,
    // columns 1..2 and 2..3 become 2..3 and 3..5.
    const long long left = toDevice(std::min(x1, x2));
    const long long right = toDevice(std::max(x1, x2));
    const long long top = toDevice(std::min(y1, y2));
    const long long bottom = toDevice(std::max(y1, y2));
    if (left == right || top == bottom)
        return;
    m_raster.Rectangle(pixels(), left, top, right, bottom, m_pen, m_brush);
    markDirty(left, top, right, bottom);
}

void DrawingArea::stamp(long long left, long long top, long long width, long long height)
{
    m_raster.Stamp(pixels(), left, top, m_pen);
    markDirty(left, top, left + width, top + height);
}

void DrawingArea::drawEllipse(int x1, int y1, int x2, int y2)
{
    matchImageToSize();
    const long long left = toDevice(std::min(x1, x2));
    const long long top = toDevice(std::min(y1, y2));
    const long long width = toDevice(std::max(x1, x2)) - left;
    const long long height = toDevice(std::max(y1, y2)) - top;
    m_raster.Ellipse(pixels(), left, top, width, height, m_pen, m_brush);
    markDirty(left, top, left + width, top + height);
}

void DrawingArea::prefetchScaled(int x1, int y1, int x2, int y2) const
{
    prefetchDevice(toDevice(std::min(x1, x2)), toDevice(std::min(y1, y2)), toDevice(std::max(x1, x2)),
                   toDevice(std::max(y1, y2)));
}

void DrawingArea::Flush()
{
    if (m_dirty.left < m_dirty.right) {
        long long left = m_dirty.left;
        long long top = m_dirty.top;
        long long right = m_dirty.right;
        long long bottom = m_dirty.bottom;
        // Rounded outwards so that partly covered logical pixels are repainted too: at scale 1.5,
        // device columns 4..8 become logical 2..6.
        if (m_scale != 1) { // the logical pixels that hold these device pixels
            left = static_cast<long long>(std::floor(static_cast<double>(left) / m_scale));
            top = static_cast<long long>(std::floor(static_cast<double>(top) / m_scale));
            right = static_cast<long long>(std::ceil(static_cast<double>(right) / m_scale));
            bottom = static_cast<long long>(std::ceil(static_cast<double>(bottom) / m_scale));
        }
        update(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)));
    }
    m_dirty = DeviceBounds{};
    m_sinceFlush.restart();
}

void DrawingArea::FlushIfDue(int intervalMs)
{
    if (m_sinceFlush.hasExpired(intervalMs))
        Flush();
}
