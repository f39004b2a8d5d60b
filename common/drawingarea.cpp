#include "common/drawingarea.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

DrawingArea::DrawingArea(QWidget *parent)
    : QWidget(parent)
{
    m_shapes.reserve(MaxCachedHeight); // so a new circle size never allocates mid-run
    m_sinceFlush.start();
}

std::uint32_t DrawingArea::toArgb(TColor color)
{
    const std::uint32_t r = color & 0xFFu;
    const std::uint32_t g = (color >> 8) & 0xFFu;
    const std::uint32_t b = (color >> 16) & 0xFFu;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void DrawingArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    matchImageToScreen();
}

void DrawingArea::matchImageToSize()
{
    // A hidden widget gets its resize event only when shown, but may be drawn
    // on before that. Cheap, as every drawing operation asks: the scale is
    // looked at again on resizing and painting.
    if (!m_image.isNull() && m_logicalSize == size())
        return;
    matchImageToScreen();
}

void DrawingArea::matchImageToScreen()
{
    // A window moved to a screen of another scale keeps what it showed, rescaled.
    const qreal scale = devicePixelRatioF();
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
    m_image = resized;
    m_logicalSize = size();
    m_scale = scale;
    m_outline = std::max(1LL, std::llround(scale));
    m_dirty = QRect();
}

long long DrawingArea::toDevice(long long logical) const
{
    return m_scale == 1 ? logical : std::llround(static_cast<double>(logical) * m_scale);
}

void DrawingArea::paintEvent(QPaintEvent *event)
{
    matchImageToScreen();
    QPainter painter(this);
    const QRect part = event->rect();
    painter.drawImage(part, m_image,
                      QRectF(part.x() * m_scale, part.y() * m_scale, part.width() * m_scale, part.height() * m_scale));
}

long long DrawingArea::pixelAt(int x, int y) const
{
    if (m_scale != 1) {
        x = static_cast<int>(std::floor((x + 0.5) * m_scale));
        y = static_cast<int>(std::floor((y + 0.5) * m_scale));
    }
    if (!m_image.valid(x, y))
        return -1;
    const QRgb pixel = m_image.pixel(x, y);
    if (qAlpha(pixel) == 0)
        return -1;
    return pixel & 0xFFFFFFu;
}

void DrawingArea::markDirty(long long left, long long top, long long right, long long bottom)
{
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min<long long>(right, m_image.width());
    bottom = std::min<long long>(bottom, m_image.height());
    if (left >= right || top >= bottom)
        return;
    if (m_scale != 1) { // the logical pixels that hold these device pixels
        left = static_cast<long long>(std::floor(static_cast<double>(left) / m_scale));
        top = static_cast<long long>(std::floor(static_cast<double>(top) / m_scale));
        right = static_cast<long long>(std::ceil(static_cast<double>(right) / m_scale));
        bottom = static_cast<long long>(std::ceil(static_cast<double>(bottom) / m_scale));
    }
    m_dirty |= QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
}

void DrawingArea::fillSpan(int y, long long left, long long right, std::uint32_t argb)
{
    if (y < 0 || y >= m_image.height())
        return;
    left = std::max(left, 0LL);
    right = std::min<long long>(right, m_image.width());
    if (left >= right)
        return;
    auto *row = reinterpret_cast<std::uint32_t *>(m_image.scanLine(y));
    std::fill(row + left, row + right, argb);
}

void DrawingArea::FillAll()
{
    matchImageToSize();
    m_image.fill(m_brush);
    m_dirty = rect();
}

void DrawingArea::Erase()
{
    matchImageToSize();
    m_image.fill(Qt::transparent);
    m_dirty = rect();
}

void DrawingArea::Rectangle(int x1, int y1, int x2, int y2)
{
    matchImageToSize();
    const long long left = toDevice(std::min(x1, x2));
    const long long right = toDevice(std::max(x1, x2));
    const long long top = toDevice(std::min(y1, y2));
    const long long bottom = toDevice(std::max(y1, y2));
    if (left == right || top == bottom)
        return;
    // Clip the rows to the image first: the corners may lie far outside it.
    const long long pen = m_outline;
    const int firstRow = static_cast<int>(std::max(top, 0LL));
    const int lastRow = static_cast<int>(std::min<long long>(bottom, m_image.height()));
    for (int y = firstRow; y < lastRow; ++y) {
        if (y < top + pen || y >= bottom - pen) {
            fillSpan(y, left, right, m_pen);
        } else {
            fillSpan(y, left, left + pen, m_pen);
            fillSpan(y, left + pen, right - pen, m_brush);
            fillSpan(y, right - pen, right, m_pen);
        }
    }
    markDirty(left, top, right, bottom);
}

DrawingArea::Span DrawingArea::ellipseRow(long long row, long long width, long long height)
{
    // A pixel belongs to the ellipse when its centre lies inside the ellipse
    // inscribed in the box; every row of the box keeps at least one pixel.
    const double a = static_cast<double>(width) / 2.0;
    const double b = static_cast<double>(height) / 2.0;
    const double dy = (static_cast<double>(row) + 0.5 - b) / b;
    const double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    auto left = static_cast<long long>(std::ceil(a - half - 0.5));
    auto right = static_cast<long long>(std::floor(a + half - 0.5)) + 1;
    left = std::clamp(left, 0LL, width - 1);
    right = std::clamp(right, left + 1, width);
    return Span{left, right};
}

DrawingArea::RowShape DrawingArea::ellipseRowShape(long long row, long long width, long long height,
                                                   long long outline)
{
    const Span fill = ellipseRow(row, width, height);
    if (outline > 1) {
        // A thicker outline is what lies outside the ellipse inscribed in the
        // box shrunk by its thickness on every side.
        const long long innerWidth = width - 2 * outline;
        const long long innerHeight = height - 2 * outline;
        if (innerWidth <= 0 || innerHeight <= 0 || row < outline || row >= height - outline)
            return RowShape{fill, Span{fill.left, fill.left}};
        const Span in = ellipseRow(row - outline, innerWidth, innerHeight);
        const long long innerLeft = std::max(in.left + outline, fill.left);
        const long long innerRight = std::min(in.right + outline, fill.right);
        return RowShape{fill, Span{innerLeft, std::max(innerLeft, innerRight)}};
    }
    // A one-pixel outline is every pixel at a row's ends or without a
    // neighbour above or below; the rest of the row takes the brush.
    if (row == 0 || row == height - 1)
        return RowShape{fill, Span{fill.left, fill.left}};
    const Span up = ellipseRow(row - 1, width, height);
    const Span down = ellipseRow(row + 1, width, height);
    const long long innerLeft = std::max({fill.left + 1, up.left, down.left});
    const long long innerRight = std::min({fill.right - 1, up.right, down.right});
    return RowShape{fill, Span{innerLeft, std::max(innerLeft, innerRight)}};
}

void DrawingArea::Ellipse(int x1, int y1, int x2, int y2)
{
    matchImageToSize();
    const long long left = toDevice(std::min(x1, x2));
    const long long top = toDevice(std::min(y1, y2));
    const long long width = toDevice(std::max(x1, x2)) - left;
    const long long height = toDevice(std::max(y1, y2)) - top;
    const long long firstRow = std::max(0LL, -top);
    const long long endRow = std::min(height, m_image.height() - top);
    if (width == 0 || firstRow >= endRow || left >= m_image.width() || left + width <= 0)
        return;

    const bool cached = height <= MaxCachedHeight;
    if (cached && (width != m_shapeWidth || height != m_shapeHeight || m_outline != m_shapeOutline)) {
        m_shapeWidth = width;
        m_shapeHeight = height;
        m_shapeOutline = m_outline;
        m_shapes.resize(static_cast<std::size_t>(height));
        for (long long row = 0; row < height; ++row)
            m_shapes[static_cast<std::size_t>(row)] = ellipseRowShape(row, width, height, m_outline);
    }
    uchar *const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const long long imageWidth = m_image.width();
    const auto fill = [&](std::uint32_t *line, long long from, long long to, std::uint32_t argb) {
        from = std::max(from, 0LL);
        to = std::min(to, imageWidth);
        if (from < to)
            std::fill(line + from, line + to, argb);
    };
    for (long long row = firstRow; row < endRow; ++row) {
        const RowShape shape =
            cached ? m_shapes[static_cast<std::size_t>(row)] : ellipseRowShape(row, width, height, m_outline);
        auto *line = reinterpret_cast<std::uint32_t *>(bits + (top + row) * stride);
        const bool hasInner = shape.inner.left < shape.inner.right;
        if (!hasInner || m_pen == m_brush) {
            fill(line, left + shape.fill.left, left + shape.fill.right, hasInner ? m_brush : m_pen);
        } else {
            fill(line, left + shape.fill.left, left + shape.inner.left, m_pen);
            fill(line, left + shape.inner.left, left + shape.inner.right, m_brush);
            fill(line, left + shape.inner.right, left + shape.fill.right, m_pen);
        }
    }
    markDirty(left, top, left + width, top + height);
}

void DrawingArea::Flush()
{
    if (!m_dirty.isEmpty())
        update(m_dirty);
    m_dirty = QRect();
    m_sinceFlush.restart();
}

void DrawingArea::FlushIfDue(int intervalMs)
{
    if (m_sinceFlush.hasExpired(intervalMs))
        Flush();
}
