#include "watersim/circlebox.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

namespace watersim {
namespace {

// Whole numbers, halves and quarters on both sides of zero, the walls and
// the edges of the area, each with its neighbouring floats.
std::vector<float> positions()
{
    std::vector<float> values;
    for (float whole : {-1000.0f, -6.0f, -5.0f, -1.0f, 0.0f, 1.0f, 2.0f, 4.0f, 5.0f, 6.0f, 511.0f, 544.0f, 545.0f,
                        0x1p23f, 0x1p24f}) {
        for (float part : {-0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f}) {
            const float v = whole + part;
            values.insert(values.end(), {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)});
        }
    }
    values.push_back(-0.0f);
    return values;
}

TEST(CircleBox, IsTheTruncationOfEveryCornerAsTheConversionGivesIt)
{
    using Ext = long double;
    for (float m : {1.0f, 0.1f, 0.5f, 0.0f, 3.0f}) {
        for (float x : positions()) {
            const float y = -x;
            const CircleBox box = CircleBoxOf(x, y, m);
            const Ext r = Ext(5.0f) * Ext(m);
            EXPECT_EQ(box.left, static_cast<int>(Ext(x) - r)) << "x " << x << " m " << m;
            EXPECT_EQ(box.right, static_cast<int>(Ext(x) + r)) << "x " << x << " m " << m;
            EXPECT_EQ(box.top, static_cast<int>(Ext(y) - r)) << "y " << y << " m " << m;
            EXPECT_EQ(box.bottom, static_cast<int>(Ext(y) + r)) << "y " << y << " m " << m;
        }
    }
}

TEST(CircleBox, TruncationHoldsInEveryRoundingMode)
{
    // Extended values one unit in the last place either side of whole
    // numbers and halves, up to the ends of the int range.
    std::vector<long double> values;
    for (long double whole : {0.0L, 1.0L, 2.0L, 3.0L, 1e6L, 2147483646.0L}) {
        for (long double v : {whole, whole + 0.5L, whole - 0.5L}) {
            for (long double w : {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)})
                values.insert(values.end(), {w, -w});
        }
    }
    values.push_back(2147483647.75L);
    values.push_back(-2147483648.75L);
    const int previous = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        std::vector<int> truncated;
        ASSERT_EQ(std::fesetround(mode), 0);
        for (long double v : values)
            truncated.push_back(TruncateTowardsZero(v));
        std::fesetround(previous);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(truncated[i], static_cast<int>(values[i])) << "mode " << mode << " value " << values[i];
    }
}

} // namespace
} // namespace watersim
