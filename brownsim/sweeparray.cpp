/*
 * Keeps one packed position per particle in a flat array, particle i at entry i - 1, and finds
 * close particles by sweeping the whole array with a vector kernel. Build() must succeed before
 * CloseTo() is used, as it sets the count, limit and kernel choice that the sweep reads.
 */
#include "brownsim/sweeparray.h"

#include "brownsim/instructionsets.h"
#include "common/cpufeatures.h"

#include <algorithm>

namespace brownsim {

using detail::EmptySlot;
using detail::InSlotRange;
using detail::Packed;
using detail::Record;

bool SweepArray::Hold(int width, int height, std::int32_t radius)
{
    return detail::HoldsPacked(width, height, radius);
}

bool SweepArray::Build(const TParticle *records, int count, int width, int height, std::int32_t radius)
{
    if (!Hold(width, height, radius))
        return false;
    m_count = count;
    m_limit = ExchangeLimit(radius);
    m_avx512 = HasAvx512();
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = Record(records, i);
        // Failing here leaves the new count beside partly rewritten entries, so the array is
        // unusable until a later Build() succeeds.
        if (!InSlotRange(p))
            return false;
        m_position[static_cast<std::size_t>(i - 1)] = Packed(p.PosX, p.PosY);
    }
    // The sweep reads whole groups and so can run past the count; stale positions there would be
    // found as particles.
    std::fill(m_position.begin() + count, m_position.end(), EmptySlot);
    return true;
}

int SweepArray::CloseTo(int i, const TParticle *records, detail::CloseBuffers &buffers)
{
    const TParticle &p = Record(records, i);
    if (m_limit == 0)
        return 0;
    int found = 0;
    if constexpr (cpufeatures::X86_64) { // the kernels are built there alone, where Hold() can be true
        // The moving particle's own entry is emptied for the sweep, so that it
        // does not find itself; records beyond the count have none.
        const auto self = static_cast<std::size_t>(i - 1);
        const std::uint32_t own = m_position[self];
        if (i <= m_count)
            m_position[self] = EmptySlot;
        const int entries = (m_count + detail::SweepWidth - 1) / detail::SweepWidth * detail::SweepWidth;
        const std::uint32_t at = Packed(p.PosX, p.PosY);
        // Fits 32 bits: at the largest radius, 8191, the limit is 16383^2 = 268402689.
        const auto limit = static_cast<std::int32_t>(m_limit);
        found = m_avx512 ? detail::SweepAvx512(m_position.data(), entries, at, limit, buffers.narrow.data())
                         : detail::SweepAvx2(m_position.data(), entries, at, limit, buffers.narrow.data());
        // For i beyond the count this writes back the value just read, changing nothing.
        m_position[self] = own;
    }
    return found;
}

std::string SweepArray::Validate(const TParticle *records) const
{
    for (int i = 1; i <= m_count; ++i)
        if (m_position[static_cast<std::size_t>(i - 1)] != Packed(Record(records, i).PosX, Record(records, i).PosY))
            return "particle " + std::to_string(i) + "'s entry holds another position than its record";
    if (std::any_of(m_position.begin() + m_count, m_position.end(),
                    [](std::uint32_t position) { return position != EmptySlot; }))
        return "the entries past the count are not empty";
    return {};
}

} // namespace brownsim
