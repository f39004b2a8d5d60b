#include "brownsim/slotcells.h"

#include "brownsim/instructionsets.h"
#include "brownsim/tests/tabletesting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace brownsim {
namespace {

using namespace testing_support;

class SlotCellsHold : public testing::TestWithParam<HoldCase>
{};

TEST_P(SlotCellsHold, DecidesWhetherItServesATableAskingForIt)
{
    const HoldCase &c = GetParam();
    ExpectServedWhereItHolds(c, SlotCells::Hold(c.width, c.height, c.radius), NeighbourSearch::Slots);
}

INSTANTIATE_TEST_SUITE_P(Areas, SlotCellsHold,
                         testing::ValuesIn(WithRangeEdges({{"WindowRadius1", W, H, 1, false},
                                         {"WindowRadius3", W, H, 3, false},
                                         {"WindowRadius4", W, H, 4, true},
                                         {"WindowRadius50", W, H, 50, true}})),
                         HoldCaseName);

// Cells of the window's area, 2R + 1 pixels wide, holding more particles than
// a cell has slots.
int crowdedCellsOf(const ParticleTable &t)
{
    const int size = 2 * t.ParticleRadius + 1;
    std::map<std::pair<int, int>, int> cells;
    for (int i = 1; i <= t.ParticleCount; ++i)
        ++cells[{std::min(t.Particles(i).PosX, W - 1) / size, std::min(t.Particles(i).PosY, H - 1) / size}];
    return static_cast<int>(
        std::ranges::count_if(cells, [](const auto &cell) { return cell.second > detail::CellSlots; }));
}

class Overflow : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasAvx2())
            GTEST_SKIP() << "this processor has no AVX2: the lists always serve";
        grid->ParticleRadius = 5;
        grid->Search = NeighbourSearch::Slots;
    }
    // Copies the grid's table into the scan's once it is set up.
    void startScan()
    {
        grid->Reindex(W, H);
        *scan = *grid;
        scan->Search = NeighbourSearch::Scan;
    }
    void expectPassesAlike(int passes)
    {
        for (int pass = 0; pass < passes; ++pass) {
            RunPasses(*grid, 1);
            RunPasses(*scan, 1);
            ExpectSameTables(*grid, *scan, grid->ParticleCount);
            EXPECT_EQ(grid->Index().Serving(), NeighbourSearch::Slots);
            EXPECT_EQ(grid->Index().CrowdedCells(), crowdedCellsOf(*grid)) << "after pass " << pass + 1;
            EXPECT_EQ(grid->ValidateIndex(), "") << "after pass " << pass + 1;
        }
    }
    std::unique_ptr<ParticleTable> grid = std::make_unique<ParticleTable>();
    std::unique_ptr<ParticleTable> scan = std::make_unique<ParticleTable>();
};

TEST_F(Overflow, FillsAsACellCrowdsAndDrainsAsItSpreads)
{
    // Two more particles than a cell has slots, in a column 12 pixels apart
    // (no two close), each stepping onto the same point in one pass. They
    // bounce off the top wall together, then spread out down the area.
    for (int k = 1; k <= detail::CellSlots + 2; ++k)
        grid->Particles(++grid->ParticleCount) = At(60, 60 + 12 * k, 0, -12 * k);
    startScan();
    ASSERT_EQ(grid->Index().CrowdedCells(), 0);
    expectPassesAlike(1);
    EXPECT_EQ(grid->Particles(grid->ParticleCount).PosY, 60);
    EXPECT_EQ(grid->Index().CrowdedCells(), 1);
    expectPassesAlike(20);
    EXPECT_EQ(grid->Index().CrowdedCells(), 0);
}

TEST_F(Overflow, WaitingParticlesTakeTheSlotsOfThoseLeaving)
{
    // Two more than a cell holds, on one point; the first two leave in the
    // first pass (each takes the step of the last close one: particle 10's,
    // then the one particle 9's has been passed down to), the rest stay.
    for (int k = 1; k <= detail::CellSlots + 2; ++k)
        grid->Particles(++grid->ParticleCount) = At(60, 60, 0, 0);
    grid->Particles(grid->ParticleCount).StepY = 30;
    grid->Particles(grid->ParticleCount - 1).StepY = -30;
    startScan();
    ASSERT_EQ(grid->Index().CrowdedCells(), 1);
    expectPassesAlike(1);
    EXPECT_EQ(grid->Particles(1).PosY, 90);
    EXPECT_EQ(grid->Particles(2).PosY, 30);
    EXPECT_EQ(grid->Index().CrowdedCells(), 0);
    expectPassesAlike(5);
}

} // namespace
} // namespace brownsim
