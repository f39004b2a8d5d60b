/*
 * Keeps one clock function for the whole process, which Generator::ClockSeed() calls for each
 * seed; with none set, or null, the seed is 0.
 */
#include "brownsim/tests/settableclock.h"

#include "brownsim/generator.h"

namespace brownsim {

namespace {
std::uint32_t (*setClock)() = nullptr;
} // namespace

void SetClock(std::uint32_t (*clock)()) { setClock = clock; }

std::uint32_t Generator::ClockSeed() { return setClock ? setClock() : 0; }

} // namespace brownsim
