#pragma once

// The clock of a test or a tool, linked in place of the program's
// (brownsim_clock): Generator::ClockSeed() gives what the clock set here gives.

#include <cstdint>

namespace brownsim {

/// From now on Generator::ClockSeed() returns clock(); before any is set, 0.
void SetClock(std::uint32_t (*clock)());

} // namespace brownsim
