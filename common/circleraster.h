#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Fills shapes into rows of 32-bit pixels: ellipses with a pen outline and a
/// brush inside, spans and rectangles, clipped to a width x height image of
/// `stride` bytes a row. Ellipses of one size repeat, so the raster keeps the
/// row shapes of the last size drawn and, where the stamp path serves, a
/// stamp that fills such an ellipse in one colour with two overlapping stores
/// a row. Coordinates are pixels of the image; the pixels are passed to each
/// call, since their owner may move them between calls.
class CircleRaster
{
public:
    /// How a one-colour ellipse of the kept size is filled. Both give the same pixels.
    enum class StampPath {
        Rows, ///< row by row, as every other shape
        Avx,  ///< two overlapping 16- or 32-byte stores a row, where the processor has AVX
    };
    /// True when this machine can run path.
    static bool Available(StampPath path);
    /// The fastest path this machine can run, the one a new raster takes:
    /// Rows where there is no AVX; the path PARTICLESIMS_PATH forces
    /// ("circles:rows", "circles:avx"; Rows for "literal" and "portable"), or
    /// Rows with PARTICLESIMS_LITERAL set (ForcedPath()).
    static StampPath Fastest();

    CircleRaster();

    /// Sets the image's size in pixels, its bytes per row and the outline's
    /// thickness in pixels (at least 1), with the stamp path to use (which
    /// must be available); forgets the kept shape.
    void SetGeometry(long long width, long long height, std::ptrdiff_t stride, long long outline, StampPath path);
    StampPath Path() const { return m_path; }

    /// Fills pixels left..right-1 of row y with argb, whatever part of them lies on the image.
    void FillSpan(unsigned char *pixels, long long y, long long left, long long right, std::uint32_t argb) const;
    /// Rectangle covering pixels left..right-1, top..bottom-1 (corners in
    /// order): brush inside, pen outline of the outline's thickness.
    void Rectangle(unsigned char *pixels, long long left, long long top, long long right, long long bottom,
                   std::uint32_t pen, std::uint32_t brush) const;
    /// Ellipse inscribed in the width x height box at (left, top), width and
    /// height at least 0: brush inside, pen outline; whatever part of it lies
    /// on the image.
    void Ellipse(unsigned char *pixels, long long left, long long top, long long width, long long height,
                 std::uint32_t pen, std::uint32_t brush);

    /// True where Stamp() draws the ellipse in this box: the kept size, in
    /// one colour, wholly on the image, with a stamp made.
    bool StampFits(long long left, long long top, long long width, long long height, std::uint32_t pen,
                   std::uint32_t brush) const
    {
        return m_stamped && pen == brush && width == m_shape.width && height == m_shape.height && left >= 0 && top >= 0
               && left + width <= m_width && top + height <= m_height;
    }
    /// Stamps the kept ellipse at (left, top) in argb, where StampFits().
    void Stamp(unsigned char *pixels, long long left, long long top, std::uint32_t argb) const;

    /// A pixel span of a row: left..right-1.
    struct Span
    {
        long long left;
        long long right; // one past the last pixel
        bool operator==(const Span &) const = default;
    };
    /// The pixels of row `row` of a width x height box (both at least 1) whose
    /// centres lie inside the inscribed ellipse; every row keeps at least one.
    static Span EllipseRow(long long row, long long width, long long height);

private:
    static constexpr long long MaxCachedHeight = 4096;
    struct RowShape
    {
        Span fill;  // every pixel of the row
        Span inner; // the part that takes the brush; the rest is outline
    };
    static RowShape ellipseRowShape(long long row, long long width, long long height, long long outline);
    void keepShape(long long width, long long height);
    void makeStamp();

    long long m_width = 0;
    long long m_height = 0;
    std::ptrdiff_t m_stride = 0;
    long long m_outline = 1;
    StampPath m_path = StampPath::Rows;

    // Row shapes of the last ellipse size drawn, while width is not -1.
    struct ShapeKey
    {
        long long width = -1;
        long long height = -1;
        long long outline = -1;
        bool operator==(const ShapeKey &) const = default;
    };
    ShapeKey m_shape;
    std::vector<RowShape> m_shapes;
    // The same shape for filling in one colour with two overlapping stores a
    // row, made where the stamp path serves, every row is 4 to 16 pixels
    // long and the rows longer than 8 pixels follow one another: from the
    // top, rows of two 16-byte stores, then of two 32-byte stores, then of
    // 16-byte ones again. Each row's stores start `first` and `last` pixels
    // from the box's left.
    struct StampRow
    {
        std::int32_t first;
        std::int32_t last;
    };
    bool m_stamped = false;
    std::size_t m_wideFrom = 0; // the rows of 32-byte stores
    std::size_t m_wideTo = 0;
    std::vector<StampRow> m_stampRows;
};
