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
    m_stamp.rows.reserve(MaxCachedHeight);
    m_sinceFlush.start();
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
    m_image = std::move(resized);
    m_deviceWidth = m_image.width();
    m_deviceHeight = m_image.height();
    m_stride = m_image.bytesPerLine();
    m_logicalSize = size();
    m_scale = scale;
    m_outline = std::max(1LL, std::llround(scale));
    m_dirty = DeviceBounds{};
    // Shapes are in device pixels: worked out again at the new scale.
    m_shapeWidth = -1;
    m_stamp.width = -1;
    m_stamp.height = -1;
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
    auto *row = reinterpret_cast<std::uint32_t *>(pixels() + y * m_stride);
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

void DrawingArea::makeStamp()
{
    m_stamp.width = -1;
    m_stamp.height = -1;
    m_stamp.rows.clear();
    static const bool wideStores = __builtin_cpu_supports("avx");
    const auto length = [](const RowShape &shape) { return shape.fill.right - shape.fill.left; };
    const auto stampable = [&](const RowShape &shape) { return length(shape) >= 4 && length(shape) <= 16; };
    if (!wideStores || m_scale != 1 || !std::ranges::all_of(m_shapes, stampable))
        return;
    const auto wide = [&](const RowShape &shape) { return length(shape) > 8; };
    const auto wideFrom = std::ranges::find_if(m_shapes, wide);
    const auto wideTo = std::find_if_not(wideFrom, m_shapes.end(), wide);
    if (std::find_if(wideTo, m_shapes.end(), wide) != m_shapes.end())
        return;
    for (const RowShape &shape : m_shapes) {
        const long long store = wide(shape) ? 8 : 4;
        m_stamp.rows.push_back(StampRow{static_cast<std::int32_t>(shape.fill.left),
                                        static_cast<std::int32_t>(shape.fill.right - store)});
    }
    m_stamp.wideFrom = static_cast<std::size_t>(wideFrom - m_shapes.begin());
    m_stamp.wideTo = static_cast<std::size_t>(wideTo - m_shapes.begin());
    m_stamp.width = m_shapeWidth;
    m_stamp.height = m_shapeHeight;
}

// Only where the processor has AVX: makeStamp() sees to it.
__attribute__((target("avx"))) void DrawingArea::stamp(long long left, long long top)
{
    const qsizetype stride = m_stride;
    uchar *line = pixels() + top * stride + left * 4;
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(m_pen));
    const __m128i four = _mm_set1_epi32(static_cast<int>(m_pen));
    // Read before the stores, which the compiler must assume may change them.
    const StampRow *row = m_stamp.rows.data();
    const StampRow *const wideFrom = row + m_stamp.wideFrom;
    const StampRow *const wideTo = row + m_stamp.wideTo;
    const StampRow *const end = row + m_stamp.rows.size();
    const long long right = left + m_stamp.width;
    const long long bottom = top + m_stamp.height;
    const auto at = [&](std::int32_t pixel) { return reinterpret_cast<std::uint32_t *>(line) + pixel; };
    const auto narrowRows = [&](const StampRow *until) {
        for (; row != until; ++row, line += stride) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at(row->first)), four);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at(row->last)), four);
        }
    };
    narrowRows(wideFrom);
    for (; row != wideTo; ++row, line += stride) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(at(row->first)), eight);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(at(row->last)), eight);
    }
    narrowRows(end);
    markDirty(left, top, right, bottom);
}

void DrawingArea::drawEllipse(int x1, int y1, int x2, int y2)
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
        makeStamp();
    }
    if (stampFits(left, top, width, height)) {
        stamp(left, top);
        return;
    }
    uchar *const bits = pixels();
    const qsizetype stride = m_stride;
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
