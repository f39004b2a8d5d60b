/*
 * Checks the conversion of whole degrees and a speed into an angle in radians and whole-pixel
 * steps. Hand-picked cases fix the rounding through HeadingFor; two exhaustive loops then hold the
 * tabled path to the library path, first bit by bit for the stored values, then by the steps they
 * give.
 */
#include "brownsim/heading.h"
#include "brownsim/particletable.h"
#include "common/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

namespace brownsim {
namespace {

struct HeadingCase
{
    std::uint32_t degrees;
    std::uint8_t speed;
    std::int32_t stepX, stepY;
    // GoogleTest finds this by argument-dependent lookup to describe a failing case. The speed is
    // widened to int because a stream would print a uint8_t as a character.
    friend void PrintTo(const HeadingCase &c, std::ostream *os)
    {
        *os << c.degrees << " degrees at speed " << int{c.speed};
    }
};

class Headings : public testing::TestWithParam<HeadingCase>
{};

TEST_P(Headings, StepsAreSinAndCosTimesSpeedRounded)
{
    const HeadingCase &c = GetParam();
    const Heading heading = HeadingFor(c.degrees, c.speed);
    EXPECT_EQ(heading.StepX, c.stepX);
    EXPECT_EQ(heading.StepY, c.stepY);
    // Near 359 degrees, about 6.27 radians, neighbouring doubles lie some 9e-16 apart, so this
    // tolerance forgives one last-place difference and no more.
    EXPECT_NEAR(heading.Angle, c.degrees * M_PI / 180, 1e-15);
}

// The cases sit where rounding or sign could slip: 359 degrees at 255 gives 255 x -0.01745 =
// -4.45, so -4, while the cosine's 254.96 becomes 255.
INSTANTIATE_TEST_SUITE_P(Angles, Headings,
                         testing::Values(HeadingCase{0, 3, 0, 3},    // straight down the screen
                                         HeadingCase{90, 3, 3, 0},   // to the right
                                         HeadingCase{180, 1, 0, -1}, // sin(pi) is just above 0
                                         HeadingCase{270, 2, -2, 0},
                                         HeadingCase{30, 1, 0, 1}, // sin just under 0.5 rounds down
                                         HeadingCase{30, 3, 1, 3}, // 1.4999... rounds down too
                                         HeadingCase{45, 1, 1, 1}, HeadingCase{135, 4, 3, -3},
                                         HeadingCase{60, 5, 4, 3}, // cos just above 0.5: 2.5000...1 rounds up
                                         HeadingCase{359, 255, -4, 255}, HeadingCase{200, 0, 0, 0}));

TEST(Heading, HalfTurnIsPiExactly) { EXPECT_EQ(HeadingFor(180, 1).Angle, M_PI); }

// The table that stands in for the C library's extended sin and cos where
// long double is not the x87 format, checked where it is.
TEST(HeadingTable, HoldsTheCLibrarysExtendedSinAndCos)
{
    if (!LongDoubleIsX87)
        GTEST_SKIP() << "long double is not the x87 format here";
    for (std::uint32_t degrees = 0; degrees < 360; ++degrees) {
        const HeadingBits live = LibraryHeadingBits(degrees);
        const HeadingBits &tabled = HeadingTable[degrees];
        // Comparing the bits rather than the doubles leaves no tolerance and would also tell 0
        // from -0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tabled.Angle), std::bit_cast<std::uint64_t>(live.Angle)) << degrees;
        EXPECT_TRUE(tabled.SinSignificand == live.SinSignificand && tabled.SinSignExponent == live.SinSignExponent
                    && tabled.CosSignificand == live.CosSignificand && tabled.CosSignExponent == live.CosSignExponent)
            << degrees << " degrees";
    }
}

TEST(HeadingTable, GivesTheLibrarysStepsAtEverySpeed)
{
    if (!LongDoubleIsX87)
        GTEST_SKIP() << "long double is not the x87 format here";
    for (std::uint32_t degrees = 0; degrees < 360; ++degrees) {
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int speed = 0; speed <= 255; ++speed) {
            const Heading live = LibraryHeadingFor(degrees, static_cast<std::uint8_t>(speed));
            const Heading tabled = TabledHeadingFor(degrees, static_cast<std::uint8_t>(speed));
            // An ASSERT stops at the first mismatch, so a bad table entry does not flood the log
            // from 360 x 256 = 92160 combinations.
            ASSERT_TRUE(live.StepX == tabled.StepX && live.StepY == tabled.StepY)
                << degrees << " degrees at speed " << speed << ": " << tabled.StepX << ", " << tabled.StepY
                << " instead of " << live.StepX << ", " << live.StepY;
        }
    }
}

} // namespace
} // namespace brownsim
