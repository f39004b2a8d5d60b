#include "brownsim/stripemarks.h"

#include "brownsim/instructionsets.h"
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace brownsim {
namespace {

using namespace testing_support;

class StripeMarksHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(StripeMarksHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    ExpectServedWhereItHolds(c, StripeMarks::Hold(c.width, c.height, c.radius), NeighbourSearch::Marks);
}

INSTANTIATE_TEST_SUITE_P(Areas, StripeMarksHold,
                         testing::ValuesIn(WithRangeEdges({{"WindowRadius0", W, H, 0, true},
                                                           {"WindowRadius50", W, H, 50, true}})),
                         HoldCaseName);

// Every record's close set as the marks give it against a plain test of
// every filed particle, in index order.
std::string FirstDifference(StripeMarks &marks, const std::vector<TParticle> &records, int count,
                            std::int32_t radius, detail::CloseBuffers &buffers, int movers = -1)
{
    for (int i = 1; i <= (movers < 0 ? static_cast<int>(records.size()) : movers); ++i) {
        std::vector<std::int32_t> expected;
        for (int j = 1; j <= count; ++j)
            if (j != i && Exchanges(records[static_cast<std::size_t>(i - 1)], records[static_cast<std::size_t>(j - 1)],
                                    ExchangeLimit(radius)))
                expected.push_back(j);
        const std::span<const std::int32_t> found = marks.CloseTo(i, records.data(), buffers);
        if (std::vector<std::int32_t>(found.begin(), found.end()) != expected)
            return "record " + std::to_string(i) + " finds " + std::to_string(found.size()) + ", not "
                   + std::to_string(expected.size());
    }
    return {};
}

TEST(StripeMarks, FindsNeighboursAtTheReachAcrossStripesAsTheyMove)
{
    if (!HasAvx2())
        GTEST_SKIP() << "the marks' kernel needs AVX2";
    constexpr std::int32_t Radius = 7; // close below 15 pixels: 14 apart in x or y is close, 15 is not
    // A mover on a stripe's first row and column, particles 14 and 15 away
    // on either side in x, in y and diagonally, index 70 beyond the first
    // word, and a record beyond the count.
    std::vector<TParticle> records = {At(400, 200, 0, 0), At(414, 200, 0, 0), At(385, 200, 0, 0),
                                      At(400, 186, 0, 0), At(400, 215, 0, 0), At(410, 210, 0, 0),
                                      At(411, 211, 0, 0)};
    while (records.size() < 69)
        records.push_back(At(static_cast<int>(records.size()) * 11 % W, 500, 0, 0));
    records.push_back(At(390, 209, 0, 0)); // 70: close to 1
    const int count = static_cast<int>(records.size());
    records.push_back(At(401, 201, 0, 0)); // beyond the count: near everyone, filed nowhere
    auto buffers = std::make_unique<detail::CloseBuffers>();
    StripeMarks marks;
    ASSERT_TRUE(marks.Build(records.data(), count, W, H, Radius));
    ASSERT_EQ(marks.Validate(records.data()), "");
    const std::span<const std::int32_t> close = marks.CloseTo(1, records.data(), *buffers);
    EXPECT_EQ(std::vector<std::int32_t>(close.begin(), close.end()), (std::vector<std::int32_t>{2, 4, 6, 70}));
    EXPECT_EQ(FirstDifference(marks, records, count, Radius, *buffers), "");
    // The mover walks right and down across several stripes, one pixel and
    // then a stripe and more at a time, and back to the far side.
    for (const auto &[dx, dy] : {std::pair{1, 1}, std::pair{1, 0}, std::pair{0, 1}, std::pair{9, 9}, std::pair{17, -3},
                                 std::pair{-40, -40}, std::pair{-1, 30}}) {
        records[0].PosX += dx;
        records[0].PosY += dy;
        marks.Moved(1, records.data());
        SCOPED_TRACE(std::to_string(records[0].PosX) + ", " + std::to_string(records[0].PosY));
        ASSERT_EQ(marks.Validate(records.data()), "");
        ASSERT_EQ(FirstDifference(marks, records, count, Radius, *buffers), "");
    }
}

// Around a mover, for each dx the farthest dy still close and the nearest
// no longer, on both sides: the ring holds the close particles farthest
// along each axis and each diagonal, so that a window one stripe short on
// any of the four kinds loses one of them for some placing of the mover
// within its stripes, which the shifts go through. Particles far away make
// up a count at which the marks keep their diagonal windows.
class StripeMarksRing : public testing::TestWithParam<std::int32_t>
{};

TEST_P(StripeMarksRing, FindsTheFarthestCloseParticlesAlongAxesAndDiagonals)
{
    if (!HasAvx2())
        GTEST_SKIP() << "the marks' kernel needs AVX2";
    const std::int32_t radius = GetParam();
    const std::int64_t limit = ExchangeLimit(radius);
    constexpr int Cx = 400, Cy = 280;
    std::vector<TParticle> records = {At(Cx, Cy, 0, 0)};
    for (int dx = -2 * radius - 1; dx <= 2 * radius + 1; ++dx) {
        int dy = 0;
        while (std::int64_t{dx} * dx + std::int64_t{dy + 1} * (dy + 1) < limit)
            ++dy;
        for (const int y : {dy, dy + 1})
            for (const int sign : {-1, 1})
                records.push_back(At(Cx + dx, Cy + sign * y, 0, 0));
    }
    const int ring = static_cast<int>(records.size());
    while (records.size() < 8000)
        records.push_back(At(static_cast<int>(records.size()) * 7 % W, static_cast<int>(records.size()) % 60, 0, 0));
    const int count = static_cast<int>(records.size());
    auto buffers = std::make_unique<detail::CloseBuffers>();
    StripeMarks marks;
    ASSERT_TRUE(marks.Build(records.data(), count, W, H, radius));
    // The whole ring moves a pixel right at a time, and down at every
    // third, through every placing within the stripes of each kind.
    for (int shift = 0; shift < 17; ++shift) {
        if (shift > 0)
            for (int i = 1; i <= ring; ++i) {
                records[static_cast<std::size_t>(i - 1)].PosX += 1;
                records[static_cast<std::size_t>(i - 1)].PosY += shift % 3 == 0 ? 1 : 0;
                marks.Moved(i, records.data());
            }
        SCOPED_TRACE("mover at " + std::to_string(records[0].PosX) + ", " + std::to_string(records[0].PosY));
        ASSERT_EQ(marks.Validate(records.data()), "");
        ASSERT_EQ(FirstDifference(marks, records, count, radius, *buffers, ring), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, StripeMarksRing, testing::Values(1, 2, 3, 7, 12, 25, 35, 50));

TEST(StripeMarks, FindsParticlesFiledOffTheArea)
{
    if (!HasAvx2())
        GTEST_SKIP() << "the marks' kernel needs AVX2";
    // Filed right of the area, where its stripe would be clamped to the
    // last: it is still found from within reach on the area, and found no
    // longer once back on it and away.
    std::vector<TParticle> records = {At(W - 2, 100, 0, 0), At(W + 10, 100, 0, 0), At(W - 30, 300, 0, 0)};
    auto buffers = std::make_unique<detail::CloseBuffers>();
    StripeMarks marks;
    ASSERT_TRUE(marks.Build(records.data(), 3, W, H, 8));
    EXPECT_EQ(marks.Validate(records.data()), "");
    EXPECT_EQ(FirstDifference(marks, records, 3, 8, *buffers), "");
    EXPECT_EQ(marks.CloseTo(1, records.data(), *buffers).size(), 1u);
    records[1] = At(W - 25, 290, 0, 0);
    marks.Moved(2, records.data());
    EXPECT_EQ(marks.Validate(records.data()), "");
    EXPECT_EQ(FirstDifference(marks, records, 3, 8, *buffers), "");
    EXPECT_EQ(marks.CloseTo(3, records.data(), *buffers).size(), 1u);
}

} // namespace
} // namespace brownsim
