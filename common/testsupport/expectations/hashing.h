#pragma once

// The one hash that tests record expected results by: 64-bit FNV-1a over
// bytes, fed 32-bit words low byte first, so that expectations can be worked
// out by any independent program. It starts from 1469598103934665603, the
// value the recorded expectations were made with (FNV's offset basis less
// its last digit); any start hashes as well.

#include <bit>
#include <cstdint>

class TestHash
{
public:
    /// Feeds the four bytes of word, low byte first.
    void Add(std::uint32_t word)
    {
        for (int byte = 0; byte < 4; ++byte)
            m_value = (m_value ^ ((word >> (8 * byte)) & 0xFFu)) * 1099511628211ull;
    }
    /// Feeds the bits of a float.
    void Add(float value) { Add(std::bit_cast<std::uint32_t>(value)); }
    std::uint64_t Value() const { return m_value; }

private:
    std::uint64_t m_value = 1469598103934665603ull;
};
