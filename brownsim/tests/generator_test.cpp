/*
 * Pins the particle generator to exact numbers for a fixed seed, then checks the bounds of its
 * ranged draws over many values.
 */
#include "brownsim/particletable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brownsim {
namespace {

TEST(Generator, DrawsTheLinearCongruentialSequence)
{
    Generator random;
    random.Seed(0);
    EXPECT_EQ(random.Draw(100), 0u);
    EXPECT_EQ(random.Draw(100), 3u);
    EXPECT_EQ(random.Draw(100), 86u);
    EXPECT_EQ(random.Draw(360), 72u);
    // Had this draw left the state alone, the next draw and the final state would both come out
    // different.
    EXPECT_EQ(random.Draw(0), 0u); // still advances
    EXPECT_EQ(random.Draw(7), 4u);
    EXPECT_EQ(random.State(), 2884733762u);
}

TEST(Generator, RangeIsHalfOpenInEitherOrderAndSafeAtTheExtremes)
{
    Generator random;
    random.Seed(12345);
    for (int k = 0; k < 2000; ++k) {
        const std::int32_t up = random.Range(5, 9);
        EXPECT_TRUE(up >= 5 && up <= 8) << up;
        const std::int32_t down = random.Range(9, 5);
        EXPECT_TRUE(down >= 5 && down <= 8) << down;
        EXPECT_EQ(random.Range(7, 7), 7);
        // The width here is 2^32 - 1, more than a signed 32-bit difference can hold.
        const std::int32_t wide = random.Range(INT_MIN, INT_MAX);
        EXPECT_LT(wide, INT_MAX);
        const std::int32_t negative = random.Range(1, INT_MIN);
        EXPECT_TRUE(negative >= INT_MIN && negative <= 0);
    }
}

} // namespace
} // namespace brownsim
