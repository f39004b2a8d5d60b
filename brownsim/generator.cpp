/*
 * Takes a seed from the steady clock, keeping the tick count's fast-changing low bits.
 */
#include "brownsim/generator.h"

#include <chrono>

namespace brownsim {

std::uint32_t Generator::ClockSeed()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks);
}

} // namespace brownsim
