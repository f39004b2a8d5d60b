#include "brownsim/celllists.h"

#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brownsim {
namespace {

using namespace testing_support;

TEST(CellLists, FindRecordsOffTheAreaInTheEdgeCellsInIndexOrder)
{
    // Records left beyond the area (a run on a larger one) are filed in the
    // edge cells, and found by their neighbours there; the close set comes
    // in ascending order whatever the cells' lists hold.
    std::vector<TParticle> records(Capacity);
    records[0] = At(-3, 5, 0, 0); // left of the area
    records[1] = At(2, 4, 0, 0);  // 5 away from particle 1
    records[2] = At(W + 4, H + 2, 0, 0);
    records[3] = At(W - 2, H - 1, 0, 0); // 6.7 away from particle 3
    records[4] = At(-2, 9, 0, 0);        // 4.1 from particle 1, 6.4 from 2
    auto lists = std::make_unique<CellLists>();
    lists->Build(records.data(), 5, W, H, 5);
    ASSERT_EQ(lists->Validate(records.data()), "");
    auto buffers = std::make_unique<detail::CloseBuffers>();
    const auto close = [&](int i) {
        const auto found = lists->CloseTo(i, records.data(), *buffers);
        return std::vector(found.begin(), found.end());
    };
    EXPECT_EQ(close(1), (std::vector{2, 5}));
    EXPECT_EQ(close(3), (std::vector{4}));
    EXPECT_EQ(close(5), (std::vector{1, 2}));
    // Moved across the area, into another cell.
    records[4] = At(W - 1, H + 3, 0, 0);
    lists->Moved(5, records.data());
    ASSERT_EQ(lists->Validate(records.data()), "");
    EXPECT_EQ(close(5), (std::vector{3, 4}));
    EXPECT_EQ(close(1), (std::vector{2}));
}

} // namespace
} // namespace brownsim
