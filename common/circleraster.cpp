/*
 * Paints spans, rectangles and ellipses into rows of 32-bit pixels. Ellipse() reduces its box to
 * one span per row, keeps the spans of the last size that is not too tall, and lets makeStamp()
 * turn them into a stamp when they suit one. Each call then takes the stamp, which does no
 * clipping and so needs the whole box on the image, or the row loop, which clips. SetGeometry()
 * has to come first, because a new raster has a 0 x 0 image on which nothing is drawn.
 */
#include "common/circleraster.h"

#include "common/cpufeatures.h"
#include "common/forcedpath.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

#if defined(__x86_64__)
// Needs a count above zero: FillSpan() and Ellipse() drop empty spans before calling.
[[gnu::always_inline]] inline void fillPixels(std::uint32_t *pixels, long long count, std::uint32_t argb)
{
    // A circle's rows are short: two overlapping stores cover up to twice
    // their width, which beats a loop at these lengths.
    const __m128i four = _mm_set1_epi32(static_cast<int>(argb));
    // With count 6 the stores cover pixels 0 to 3 and 2 to 5; the shared ones get the same colour
    // twice, which does no harm.
    if (count >= 4 && count <= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + count - 4), four);
    } else if (count > 8 && count <= 16) {
        // With count 11 the first pair covers pixels 0 to 7 and the second 3 to 10.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + 4), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + count - 8), four);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + count - 4), four);
    } else {
        // Below 4 pixels even one 16-byte store would write past the span; above 16 four stores
        // would leave a gap.
        std::fill(pixels, pixels + count, argb);
    }
}
#else
inline void fillPixels(std::uint32_t *pixels, long long count, std::uint32_t argb)
{
    std::fill(pixels, pixels + count, argb);
}
#endif

} // namespace

bool CircleRaster::Available(StampPath path)
{
    switch (path) {
    case StampPath::Rows: return true;
    case StampPath::Avx: return cpufeatures::Avx();
    }
    // Reached only by a value outside the enumeration.
    return false;
}

CircleRaster::StampPath CircleRaster::Fastest()
{
    // Chosen on the first call and kept for the rest of the process.
    static const StampPath fastest = [] {
        // The index that comes back is cast to StampPath, so these entries must stay in the order
        // of the enumeration.
        const NamedPath paths[] = {{"rows", true}, {"avx", Available(StampPath::Avx)}};
        const int forced = ForcedPath({"circles", paths, 0, 0});
        return forced >= 0                 ? static_cast<StampPath>(forced)
               : Available(StampPath::Avx) ? StampPath::Avx
                                           : StampPath::Rows;
    }();
    return fastest;
}

CircleRaster::CircleRaster()
{
    // So that a new circle size never allocates mid-run.
    m_shapes.reserve(MaxCachedHeight);
    m_stampRows.reserve(MaxCachedHeight);
}

void CircleRaster::SetGeometry(long long width, long long height, std::ptrdiff_t stride, long long outline,
                               StampPath path)
{
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_outline = outline;
    m_path = path;
    // The empty key's width of -1 matches no box, so the next ellipse of a size that can be kept
    // rebuilds its rows and stamp for the new outline and path.
    m_shape = ShapeKey{};
    m_stamped = false;
}

void CircleRaster::FillSpan(unsigned char *pixels, long long y, long long left, long long right,
                            std::uint32_t argb) const
{
    if (y < 0 || y >= m_height)
        return;
    left = std::max(left, 0LL);
    right = std::min(right, m_width);
    if (left >= right)
        return;
    // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
    auto *row = reinterpret_cast<std::uint32_t *>(pixels + y * m_stride);
    fillPixels(row + left, right - left, argb);
}

void CircleRaster::Rectangle(unsigned char *pixels, long long left, long long top, long long right, long long bottom,
                             std::uint32_t pen, std::uint32_t brush) const
{
    // Clip the rows to the image first: the corners may lie far outside it.
    const long long thick = m_outline;
    const long long firstRow = std::max(top, 0LL);
    const long long lastRow = std::min(bottom, m_height);
    for (long long y = firstRow; y < lastRow; ++y) {
        // The test uses the unclipped top and bottom, so an edge lying off the image does not
        // reappear at the image's border.
        if (y < top + thick || y >= bottom - thick) {
            FillSpan(pixels, y, left, right, pen);
        } else {
            FillSpan(pixels, y, left, left + thick, pen);
            FillSpan(pixels, y, left + thick, right - thick, brush);
            FillSpan(pixels, y, right - thick, right, pen);
        }
    }
}

CircleRaster::Span CircleRaster::EllipseRow(long long row, long long width, long long height)
{
    // A pixel belongs to the ellipse when its centre lies inside the ellipse
    // inscribed in the box; every row of the box keeps at least one pixel.
    const double a = static_cast<double>(width) / 2.0;
    const double b = static_cast<double>(height) / 2.0;
    // In a 4 x 4 box, row 0 has dy = -0.75 and half about 1.32, giving the span 1 to 3, which is
    // pixels 1 and 2; row 1 has half about 1.94 and takes all four.
    const double dy = (static_cast<double>(row) + 0.5 - b) / b;
    const double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    auto left = static_cast<long long>(std::ceil(a - half - 0.5));
    auto right = static_cast<long long>(std::floor(a + half - 0.5)) + 1;
    // Keeps a pixel where no centre lies inside: row 0 of a 2 x 20 box comes out as left 1, right
    // 1 and is widened to pixel 1.
    left = std::clamp(left, 0LL, width - 1);
    right = std::clamp(right, left + 1, width);
    return Span{left, right};
}

CircleRaster::RowShape CircleRaster::ellipseRowShape(long long row, long long width, long long height,
                                                     long long outline)
{
    const Span fill = EllipseRow(row, width, height);
    if (outline > 1) {
        // A thicker outline is what lies outside the ellipse inscribed in the
        // box shrunk by its thickness on every side.
        const long long innerWidth = width - 2 * outline;
        const long long innerHeight = height - 2 * outline;
        // These rows have no inside. An empty inner span, left equal to right, marks a row that is
        // all outline.
        if (innerWidth <= 0 || innerHeight <= 0 || row < outline || row >= height - outline)
            return RowShape{fill, Span{fill.left, fill.left}};
        // The inner ellipse has its own coordinates: the row is shifted in by the outline, and the
        // resulting span is shifted back below.
        const Span in = EllipseRow(row - outline, innerWidth, innerHeight);
        const long long innerLeft = std::max(in.left + outline, fill.left);
        const long long innerRight = std::min(in.right + outline, fill.right);
        return RowShape{fill, Span{innerLeft, std::max(innerLeft, innerRight)}};
    }
    // A one-pixel outline is every pixel at a row's ends or without a
    // neighbour above or below; the rest of the row takes the brush.
    if (row == 0 || row == height - 1)
        return RowShape{fill, Span{fill.left, fill.left}};
    const Span up = EllipseRow(row - 1, width, height);
    const Span down = EllipseRow(row + 1, width, height);
    // In row 1 of a 4 x 4 box the fill is 0 to 4 and the row above 1 to 3, so the brush takes
    // pixels 1 and 2 and the pen pixels 0 and 3.
    const long long innerLeft = std::max({fill.left + 1, up.left, down.left});
    const long long innerRight = std::min({fill.right - 1, up.right, down.right});
    return RowShape{fill, Span{innerLeft, std::max(innerLeft, innerRight)}};
}

void CircleRaster::keepShape(long long width, long long height)
{
    // The outline is part of the key because the inner spans depend on it.
    m_shape = ShapeKey{width, height, m_outline};
    m_shapes.resize(static_cast<std::size_t>(height));
    for (long long row = 0; row < height; ++row)
        m_shapes[static_cast<std::size_t>(row)] = ellipseRowShape(row, width, height, m_outline);
    makeStamp();
}

void CircleRaster::makeStamp()
{
    // Cleared first, so that each early return below leaves the shape to the row loop in
    // Ellipse().
    m_stamped = false;
    m_stampRows.clear();
    const auto length = [](const RowShape &shape) { return shape.fill.right - shape.fill.left; };
    // Four pixels are the least a 16-byte store can fill without spilling over, and 16 the most
    // that two 32-byte stores can cover.
    const auto stampable = [&](const RowShape &shape) { return length(shape) >= 4 && length(shape) <= 16; };
    if (m_path != StampPath::Avx || !std::ranges::all_of(m_shapes, stampable))
        return;
    const auto wide = [&](const RowShape &shape) { return length(shape) > 8; };
    const auto wideFrom = std::ranges::find_if(m_shapes, wide);
    // With no row longer than 8 pixels both iterators are the end, and Stamp() finishes in its
    // first group of narrow rows.
    const auto wideTo = std::find_if_not(wideFrom, m_shapes.end(), wide);
    if (std::find_if(wideTo, m_shapes.end(), wide) != m_shapes.end())
        return;
    for (const RowShape &shape : m_shapes) {
        // A row filling 2 to 13 is 11 pixels long, so its 8-pixel stores start at 2 and 5 and end
        // exactly at its right edge.
        const long long store = wide(shape) ? 8 : 4;
        m_stampRows.push_back(
            StampRow{static_cast<std::int32_t>(shape.fill.left), static_cast<std::int32_t>(shape.fill.right - store)});
    }
    m_wideFrom = static_cast<std::size_t>(wideFrom - m_shapes.begin());
    m_wideTo = static_cast<std::size_t>(wideTo - m_shapes.begin());
    m_stamped = true;
}

#if defined(__x86_64__)
// Only where the processor has AVX: makeStamp() sees to it.
__attribute__((target("avx"))) void CircleRaster::Stamp(unsigned char *pixels, long long left, long long top,
                                                        std::uint32_t argb) const
{
    const std::ptrdiff_t stride = m_stride;
    // Nothing is clipped from here on, so the caller must have checked StampFits().
    unsigned char *line = pixels + top * stride + left * 4;
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(argb));
    const __m128i four = _mm_set1_epi32(static_cast<int>(argb));
    // Read before the stores, which the compiler must assume may change them.
    const StampRow *row = m_stampRows.data();
    const StampRow *const wideFrom = row + m_wideFrom;
    const StampRow *const wideTo = row + m_wideTo;
    const StampRow *const end = row + m_stampRows.size();
    const auto at = [&](std::int32_t pixel) { return reinterpret_cast<std::uint32_t *>(line) + pixel; };
    // Advances the shared row and line, so each of the three groups starts where the one before it
    // stopped.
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
}
#else
// Never stamped where there is no AVX path: makeStamp() sees to it.
void CircleRaster::Stamp(unsigned char *, long long, long long, std::uint32_t) const { std::abort(); }
#endif

void CircleRaster::Ellipse(unsigned char *pixels, long long left, long long top, long long width, long long height,
                           std::uint32_t pen, std::uint32_t brush)
{
    // Rows are counted from the top of the box: with top -3 the loop starts at row 3, the first
    // one on the image.
    const long long firstRow = std::max(0LL, -top);
    const long long endRow = std::min(height, m_height - top);
    // A zero width must not reach EllipseRow(), whose clamp would get an upper bound of -1; a zero
    // height already leaves no rows.
    if (width == 0 || firstRow >= endRow || left >= m_width || left + width <= 0)
        return;

    // A taller ellipse has its row shapes computed as they are drawn, and the kept shape stays as
    // it was.
    const bool cached = height <= MaxCachedHeight;
    if (cached && !(m_shape == ShapeKey{width, height, m_outline}))
        keepShape(width, height);
    if (StampFits(left, top, width, height, pen, brush)) {
        Stamp(pixels, left, top, pen);
        return;
    }
    // Clips columns only, since the row range is already within the image.
    const auto fill = [&](std::uint32_t *line, long long from, long long to, std::uint32_t argb) {
        from = std::max(from, 0LL);
        to = std::min(to, m_width);
        if (from < to)
            fillPixels(line + from, to - from, argb);
    };
    for (long long row = firstRow; row < endRow; ++row) {
        const RowShape shape =
            cached ? m_shapes[static_cast<std::size_t>(row)] : ellipseRowShape(row, width, height, m_outline);
        auto *line = reinterpret_cast<std::uint32_t *>(pixels + (top + row) * m_stride);
        const bool hasInner = shape.inner.left < shape.inner.right;
        // One fill is enough when the row is all outline, which takes the pen, or when both
        // colours are the same.
        if (!hasInner || pen == brush) {
            fill(line, left + shape.fill.left, left + shape.fill.right, hasInner ? brush : pen);
        } else {
            fill(line, left + shape.fill.left, left + shape.inner.left, pen);
            fill(line, left + shape.inner.left, left + shape.inner.right, brush);
            fill(line, left + shape.inner.right, left + shape.fill.right, pen);
        }
    }
}
