/*
 * Hands three box texts to ApplySettings and checks which table fields it writes before it returns
 * or throws. Each SettingsCase row is one test: the body fills the fields with a marker, applies
 * the texts, then compares the message and all three fields. A field that still holds the marker
 * was not reached, which pins the order radius, speed, count.
 */
#include "brownsim/settings.h"

#include "brownsim/integertext.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace brownsim {
namespace {

// No row types this value, so a field that still holds it was not written.
constexpr std::int32_t Untouched = -77;

// The three boxes' texts and what reading them must leave in the table.
struct SettingsCase
{
    const char *name;
    const char *radius, *speed, *count;
    std::optional<std::string> error; ///< the message, when reading stops at a box
    std::int32_t radiusAfter, speedAfter, countAfter;
    // GoogleTest calls this when it prints a parameter; without it a failure would show the
    // struct's raw bytes.
    friend void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }
};

class Settings : public testing::TestWithParam<SettingsCase>
{};

TEST_P(Settings, AreReadInOrderUpToTheFirstBadBox)
{
    const SettingsCase &c = GetParam();
    auto table = std::make_unique<ParticleTable>();
    table->ParticleRadius = table->MaxSpeed = table->ParticleCount = Untouched;
    try {
        ApplySettings(*table, c.radius, c.speed, c.count);
        // Reached only when nothing was thrown, so a row that expects a message fails here.
        EXPECT_FALSE(c.error) << "accepted";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), c.error.value_or("(accepted)"));
    }
    EXPECT_EQ(table->ParticleRadius, c.radiusAfter);
    EXPECT_EQ(table->MaxSpeed, c.speedAfter);
    EXPECT_EQ(table->ParticleCount, c.countAfter);
}

// In CountAboveTheTable the speed 9 is stored before 10001 is refused, so speedAfter is 9 while
// the count keeps the marker.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Settings,
    testing::Values(SettingsCase{"Defaults", "5", "5", "15", std::nullopt, 5, 5, 15},
                    SettingsCase{"LargestRadiusAndCount", "50", "5", "10000", std::nullopt, 50, 5, 10000},
                    SettingsCase{"SmallestRadius", "1", "-3", "0", std::nullopt, 1, -3, 0},
                    SettingsCase{"NegativeCountIsNoParticles", "5", "5", "-4", std::nullopt, 5, 5, -4},
                    SettingsCase{"RadiusZero", "0", "5", "15", "The particle radius must be from 1 to 50, not 0",
                                 Untouched, Untouched, Untouched},
                    SettingsCase{"RadiusAboveTheLargest", "51", "5", "15",
                                 "The particle radius must be from 1 to 50, not 51", Untouched, Untouched, Untouched},
                    SettingsCase{"CountAboveTheTable", "5", "9", "10001",
                                 "At most 10000 particles can be shown, not 10001", 5, 9, Untouched},
                    SettingsCase{"BadSpeedLeavesTheCountUnread", "5", "x", "15", "'x' is not a valid integer value", 5,
                                 Untouched, Untouched}),
    [](const testing::TestParamInfo<SettingsCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace brownsim
