#pragma once

#include <cstdint>

namespace brownsim {

/// The 32-bit linear congruential generator the scattering draws from.
class Generator
{
public:
    /// Restarts the sequence from state.
    void Seed(std::uint32_t state) { m_state = state; }
    std::uint32_t State() const { return m_state; }
    /// A whole number in [0, n), 0 when n = 0; always advances the state.
    std::uint32_t Draw(std::uint32_t n)
    {
        m_state = m_state * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * m_state) >> 32);
    }
    /// A whole number in [min(a, b), max(a, b)); exactly a when a = b.
    std::int32_t Range(std::int32_t a, std::int32_t b)
    {
        const std::int64_t low = a < b ? a : b;
        const std::int64_t span = a < b ? std::int64_t{b} - a : std::int64_t{a} - b;
        return static_cast<std::int32_t>(low + Draw(static_cast<std::uint32_t>(span)));
    }

    /// The low 32 bits of the high-resolution clock. Defined apart from the
    /// rest (library brownsim_clock), so that tests can link a clock they set.
    static std::uint32_t ClockSeed();

private:
    std::uint32_t m_state = 0;
};

} // namespace brownsim
