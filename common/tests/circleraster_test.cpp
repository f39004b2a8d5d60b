/*
 * Draws ellipses, rectangles and spans with the raster straight into a plain pixel buffer and
 * compares pixels afterwards. The same ellipses go down the row-by-row path and the AVX stamp
 * path, and both buffers must come out equal. One struct owns buffer and raster and sets the
 * geometry before the first draw. The raster keeps state: a draw leaves a shape that later draws
 * may reuse, and setting the geometry again drops it.
 */
#include "common/circleraster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Untouched = 0x12345678u;
constexpr std::uint32_t Pen = 0xFFFF0000u;
constexpr std::uint32_t Brush = 0xFF0000FFu;

// A raster over a 40 x 30 image whose rows are padded to 48 pixels, with a
// guard row above and below: nothing may be written outside the image.
struct Image
{
    static constexpr int Width = 40, Height = 30, Stride = 48;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>((Height + 2) * Stride, Untouched);
    CircleRaster raster;

    explicit Image(CircleRaster::StampPath path, long long outline = 1)
    {
        raster.SetGeometry(Width, Height, Stride * 4, outline, path);
    }
    unsigned char *bits() { return reinterpret_cast<unsigned char *>(pixels.data() + Stride); }
    // Skips the guard row: at(0, -1) is element 0, at(0, 0) is element 48 and at(0, 30) is element
    // 1488. Columns 40 to 47 reach the padding; nothing checks the range.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>((y + 1) * Stride + x)]; }
    // Every pixel outside the image still untouched.
    bool guardsIntact() const
    {
        // A write to the left of column 0 is caught as well, since it lands in the padding of the
        // row before: x = -1 in row 5 is column 47 of row 4.
        for (int y = -1; y <= Height; ++y)
            for (int x = 0; x < Stride; ++x)
                if ((y < 0 || y >= Height || x >= Width) && at(x, y) != Untouched)
                    return false;
        return true;
    }
};

struct Box
{
    int left, top, width, height;
    friend void PrintTo(const Box &b, std::ostream *os)
    {
        *os << b.width << " x " << b.height << " at (" << b.left << ", " << b.top << ")";
    }
};

class StampPaths : public testing::TestWithParam<Box>
{};

TEST_P(StampPaths, FillTheSamePixelsAsTheRows)
{
    const Box b = GetParam();
    if (!CircleRaster::Available(CircleRaster::StampPath::Avx))
        GTEST_SKIP() << "this processor has no AVX";
    Image rows(CircleRaster::StampPath::Rows);
    Image stamped(CircleRaster::StampPath::Avx);
    // Twice: the first draw makes the shape (and the stamp), the second uses it.
    for (int k = 0; k < 2; ++k) {
        rows.raster.Ellipse(rows.bits(), b.left, b.top, b.width, b.height, Pen, Pen);
        stamped.raster.Ellipse(stamped.bits(), b.left, b.top, b.width, b.height, Pen, Pen);
    }
    // The reference raster must hold no usable stamp, or the comparison below would set the stamp
    // path against itself.
    EXPECT_FALSE(rows.raster.StampFits(b.left, b.top, b.width, b.height, Pen, Pen));
    EXPECT_EQ(rows.pixels, stamped.pixels);
    EXPECT_TRUE(stamped.guardsIntact());
}

// The sizes run from 4 to 17, then the position varies. The last three boxes are cut by an edge:
// 35 + 10 = 45 passes the width of 40, and 25 + 10 = 35 the height of 30.
INSTANTIATE_TEST_SUITE_P(Boxes, StampPaths,
                         testing::Values(Box{3, 2, 4, 4}, Box{3, 2, 5, 5}, Box{3, 2, 8, 8}, Box{3, 2, 10, 10},
                                         Box{3, 2, 9, 10}, Box{3, 2, 11, 11}, Box{3, 2, 16, 16}, Box{3, 2, 17, 17},
                                         Box{0, 0, 10, 10},
                                         Box{30, 20, 10, 10}, // flush with the right and bottom edges
                                         Box{-3, 5, 10, 10}, Box{35, 25, 10, 10}, Box{5, -4, 10, 10}));

TEST(StampPaths, TheStampServesOnlyWhereItsPathIsTaken)
{
    Image rows(CircleRaster::StampPath::Rows);
    rows.raster.Ellipse(rows.bits(), 5, 5, 10, 10, Pen, Pen);
    EXPECT_FALSE(rows.raster.StampFits(5, 5, 10, 10, Pen, Pen));
    if (!CircleRaster::Available(CircleRaster::StampPath::Avx))
        return;
    Image stamped(CircleRaster::StampPath::Avx);
    stamped.raster.Ellipse(stamped.bits(), 5, 5, 10, 10, Pen, Pen);
    // The stamp was made at (5, 5) and is asked for at (20, 10): it depends on size and colour,
    // not on where the first circle lay.
    EXPECT_TRUE(stamped.raster.StampFits(20, 10, 10, 10, Pen, Pen));
    EXPECT_FALSE(stamped.raster.StampFits(20, 10, 10, 10, Pen, Brush)); // two colours
    EXPECT_FALSE(stamped.raster.StampFits(20, 10, 11, 10, Pen, Pen));   // another size
    EXPECT_FALSE(stamped.raster.StampFits(31, 10, 10, 10, Pen, Pen));   // past the right edge
    EXPECT_FALSE(stamped.raster.StampFits(-1, 10, 10, 10, Pen, Pen));
    // The values are the ones the constructor used, so it is the call itself, not a changed size,
    // that drops the shape.
    stamped.raster.SetGeometry(Image::Width, Image::Height, Image::Stride * 4, 1, CircleRaster::StampPath::Avx);
    EXPECT_FALSE(stamped.raster.StampFits(20, 10, 10, 10, Pen, Pen)); // a new geometry forgets the shape
}

TEST(StampPaths, FastestIsRowByRowWhileTheLiteralPathsAreForced)
{
    // Run with PARTICLESIMS_LITERAL=1 as well as without (circleraster_test_literal).
    const char *forced = std::getenv("PARTICLESIMS_LITERAL");
    const bool avx = CircleRaster::Available(CircleRaster::StampPath::Avx);
    // The || binds tighter than the ?:, so rows are expected when either reason holds. Just the
    // exact text 1 forces them; another value such as 0 leaves AVX in place.
    EXPECT_EQ(CircleRaster::Fastest(), (forced != nullptr && std::string(forced) == "1") || !avx
                                           ? CircleRaster::StampPath::Rows
                                           : CircleRaster::StampPath::Avx);
}

TEST(CircleRaster, OutlinedCircleHasItsOutlineWhereTheRowsEnd)
{
    for (int outline : {1, 2}) {
        SCOPED_TRACE("outline " + std::to_string(outline));
        Image image(CircleRaster::Fastest(), outline);
        image.raster.Ellipse(image.bits(), 10, 10, 10, 10, Pen, Brush);
        for (int y = 10; y < 20; ++y) {
            const CircleRaster::Span row = CircleRaster::EllipseRow(y - 10, 10, 10);
            EXPECT_EQ(image.at(10 + static_cast<int>(row.left) - 1, y), Untouched) << "row " << y;
            EXPECT_EQ(image.at(10 + static_cast<int>(row.right), y), Untouched) << "row " << y;
            EXPECT_EQ(image.at(10 + static_cast<int>(row.left), y), Pen) << "row " << y;
            EXPECT_EQ(image.at(10 + static_cast<int>(row.right) - 1, y), Pen) << "row " << y;
        }
        // Column 14 crosses the outline at the top. With an outline of 2, rows 10 and 11 are pen
        // and row 12 is the first brush row.
        EXPECT_EQ(image.at(14, 10 + outline - 1), Pen);
        EXPECT_EQ(image.at(14, 10 + outline), Brush);
        EXPECT_EQ(image.at(14, 14), Brush);
        EXPECT_TRUE(image.guardsIntact());
    }
}

TEST(CircleRaster, EllipseRowsAreSymmetricAndNeverEmpty)
{
    for (long long width : {1, 2, 7, 10, 33})
        for (long long height : {1, 3, 10, 40})
            for (long long row = 0; row < height; ++row) {
                const CircleRaster::Span span = CircleRaster::EllipseRow(row, width, height);
                const CircleRaster::Span mirrored = CircleRaster::EllipseRow(height - 1 - row, width, height);
                ASSERT_TRUE(span.left >= 0 && span.left < span.right && span.right <= width)
                    << width << " x " << height << " row " << row;
                ASSERT_EQ(span, mirrored) << width << " x " << height << " row " << row;
                // Left and right alike, but for the one pixel an even row keeps.
                if (span.right - span.left > 1 || width % 2 == 1) {
                    ASSERT_EQ(span.left, width - span.right) << width << " x " << height << " row " << row;
                }
            }
}

TEST(CircleRaster, RectangleAndSpansAreClippedToTheImage)
{
    Image image(CircleRaster::Fastest(), 2);
    image.raster.Rectangle(image.bits(), -100, -100, 1000, 1000, Pen, Brush);
    EXPECT_EQ(image.at(0, 0), Brush); // the outline lies outside
    image.raster.Rectangle(image.bits(), 2, 3, 12, 9, Pen, Brush);
    EXPECT_EQ(image.at(2, 3), Pen);
    EXPECT_EQ(image.at(3, 4), Pen); // two pixels thick
    EXPECT_EQ(image.at(4, 5), Brush);
    EXPECT_EQ(image.at(11, 8), Pen);
    // Rectangle takes the far corner, exclusive, where Ellipse takes a width and height: columns 2
    // to 11 are drawn, and column 12 still shows the brush of the big rectangle before.
    EXPECT_EQ(image.at(12, 8), Brush);
    // Rows -1 and 30 would fall in the guard rows, and the third span would run from column 35
    // into the padding; it must stop after column 39.
    image.raster.FillSpan(image.bits(), -1, 0, 40, Pen);
    image.raster.FillSpan(image.bits(), 30, 0, 40, Pen);
    image.raster.FillSpan(image.bits(), 5, 35, 1000, Pen);
    EXPECT_EQ(image.at(39, 5), Pen);
    EXPECT_TRUE(image.guardsIntact());
}

} // namespace
