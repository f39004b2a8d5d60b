#include "common/drawingarea.h"

#include <QPainter>
#include <QPaintEvent>

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace {

[[gnu::always_inline]] inline void fillPixels(std::uint32_t *pixels, long long count, std::uint32_t argb)
{
    // A circle's rows are short: two overlapping stores cover up to twice
    // their width, which beats a loop at these lengths.
    const __m128i four = _mm_set1_epi32(static_cast<int>(argb));
    if (count >= 4 && count <= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + count - 4), four);
    } else if (count > 8 && count <= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + 4), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + count - 8), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + count - 4), four);
    } else {
        std::fill(pixels, pixels + count, argb);
    }
}

} // namespace

DrawingArea::DrawingArea(QWidget *parent)
    : QWidget(parent)
{
    // So that a new circle size never allocates mid-run.
    m_shapes.reserve(MaxCachedHeight);
    m_shortRows.reserve(MaxCachedHeight);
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
    m_deviceWidth = resized.width();
    m_deviceHeight = resized.height();
    m_logicalSize = size();
    m_scale = scale;
    m_outline = std::max(1LL, std::llround(scale));
    m_dirty = DeviceBounds{};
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

void DrawingArea::fillSpan(int y, long long left, long long right, std::uint32_t argb)
{
    if (y < 0 || y >= m_deviceHeight)
        return;
    left = std::max(left, 0LL);
    right = std::min(right, m_deviceWidth);
    if (left >= right)
        return;
    auto *row = reinterpret_cast<std::uint32_t *>(m_image.scanLine(y));
    fillPixels(row + left, right - left, argb);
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
    const long long left = toDevice(std::min(x1, x2));
    const long long right = toDevice(std::max(x1, x2));
    const long long top = toDevice(std::min(y1, y2));
    const long long bottom = toDevice(std::max(y1, y2));
    if (left == right || top == bottom)
        return;
    // Clip the rows to the image first: the corners may lie far outside it.
    const long long pen = m_outline;
    const int firstRow = static_cast<int>(std::max(top, 0LL));
    const int lastRow = static_cast<int>(std::min(bottom, m_deviceHeight));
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

// Fills rows of 4 to 16 pixels, each from `from` for `count` pixels, with
// two stores a row, overlapping where it is shorter than the two: 32-byte
// stores for more than 8 pixels, 16-byte ones for fewer. Only where the
// processor has AVX.
__attribute__((target("avx"))) void DrawingArea::fillShortRows(std::uint32_t *line, qsizetype stride,
                                                               const ShortRow *rows, std::size_t count,
                                                               std::uint32_t argb)
{
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(argb));
    const __m128i four = _mm_set1_epi32(static_cast<int>(argb));
    for (std::size_t k = 0; k < count; ++k) {
        const ShortRow row = rows[k];
        if (row.count > 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + row.from), eight);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + row.from + row.count - 8), eight);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(line + row.from), four);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(line + row.from + row.count - 4), four);
        }
        line = reinterpret_cast<std::uint32_t *>(reinterpret_cast<uchar *>(line) + stride);
    }
}

void DrawingArea::Ellipse(int x1, int y1, int x2, int y2)
{
    matchImageToSize();
    const long long left = toDevice(std::min(x1, x2));
    const long long top = toDevice(std::min(y1, y2));
    const long long width = toDevice(std::max(x1, x2)) - left;
    const long long height = toDevice(std::max(y1, y2)) - top;
    const long long firstRow = std::max(0LL, -top);
    const long long endRow = std::min(height, m_deviceHeight - top);
    if (width == 0 || firstRow >= endRow || left >= m_deviceWidth || left + width <= 0)
        return;

    const bool cached = height <= MaxCachedHeight;
    if (cached && (width != m_shapeWidth || height != m_shapeHeight || m_outline != m_shapeOutline)) {
        m_shapeWidth = width;
        m_shapeHeight = height;
        m_shapeOutline = m_outline;
        m_shapes.resize(static_cast<std::size_t>(height));
        for (long long row = 0; row < height; ++row)
            m_shapes[static_cast<std::size_t>(row)] = ellipseRowShape(row, width, height, m_outline);
        // One colour's rows as two stores each, where the processor has
        // 32-byte stores and every row is 4 to 16 pixels long.
        static const bool wideStores = __builtin_cpu_supports("avx");
        m_shortRows.clear();
        if (wideStores && std::ranges::all_of(m_shapes, [](const RowShape &shape) {
                return shape.fill.right - shape.fill.left >= 4 && shape.fill.right - shape.fill.left <= 16;
            })) {
            for (const RowShape &shape : m_shapes)
                m_shortRows.push_back(ShortRow{static_cast<std::int16_t>(shape.fill.left),
                                               static_cast<std::int16_t>(shape.fill.right - shape.fill.left)});
        }
    }
    uchar *const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    if (cached && m_pen == m_brush && !m_shortRows.empty() && left >= 0 && left + width <= m_deviceWidth
        && firstRow == 0 && endRow == height) {
        // Wholly on the image in one colour, as nearly every circle of the
        // field is: no clipping, two stores a row.
        fillShortRows(reinterpret_cast<std::uint32_t *>(bits + top * stride) + left, stride, m_shortRows.data(),
                      m_shortRows.size(), m_pen);
        markDirty(left, top, left + width, top + height);
        return;
    }
    const auto fill = [&](std::uint32_t *line, long long from, long long to, std::uint32_t argb) {
        from = std::max(from, 0LL);
        to = std::min(to, m_deviceWidth);
        if (from < to)
            fillPixels(line + from, to - from, argb);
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

void DrawingArea::Prefetch(int x1, int y1, int x2, int y2) const
{
    const long long left = std::max(toDevice(std::min(x1, x2)), 0LL);
    const long long right = std::min<long long>(toDevice(std::max(x1, x2)), m_deviceWidth);
    const long long top = std::max(toDevice(std::min(y1, y2)), 0LL);
    const long long bottom = std::min<long long>(toDevice(std::max(y1, y2)), m_deviceHeight);
    if (left >= right)
        return;
    const uchar *const bits = m_image.constBits();
    const qsizetype stride = m_image.bytesPerLine();
    for (long long y = top; y < bottom; ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(bits + y * stride);
        __builtin_prefetch(line + left, 1);
        __builtin_prefetch(line + right - 1, 1);
    }
}

void DrawingArea::Flush()
{
    if (m_dirty.left < m_dirty.right) {
        long long left = m_dirty.left;
        long long top = m_dirty.top;
        long long right = m_dirty.right;
        long long bottom = m_dirty.bottom;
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
