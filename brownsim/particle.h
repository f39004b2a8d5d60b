#pragma once

#include <cstdint>

namespace brownsim {

/// One particle: whole-pixel position and step, and the heading and speed it
/// was scattered with.
struct TParticle
{
    std::int32_t PosX;  ///< x of the centre in pixels, growing to the right
    std::int32_t PosY;  ///< y of the centre, growing downwards
    std::int32_t StepX; ///< x displacement per pass
    std::int32_t StepY; ///< y displacement per pass
    double Angle;       ///< heading drawn at scattering, radians
    std::uint8_t Speed; ///< speed drawn at scattering, pixels per pass
};

/// The table's capacity.
inline constexpr int Capacity = 10000;

/// The particles in use for a count: none for count <= 0, at most Capacity.
inline constexpr int CountInUse(std::int32_t count) { return count < 0 ? 0 : count > Capacity ? Capacity : count; }

/// The squared exchange distance for radius: two particles closer than
/// 2R + 1 pixels swap steps; 0 (no one is close) for R < 0.
inline constexpr std::int64_t ExchangeLimit(std::int32_t radius)
{
    const std::int64_t reach = 2 * std::int64_t{radius} + 1;
    return reach <= 0 ? 0 : reach * reach;
}

/// True when particles at (ax, ay) and (bx, by) are close enough to exchange
/// steps, limit being ExchangeLimit() of the radius.
inline bool Exchanges(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t limit)
{
    const std::int64_t dx = ax - bx;
    const std::int64_t dy = ay - by;
    return dx * dx + dy * dy < limit;
}

/// The same for two particles.
inline bool Exchanges(const TParticle &a, const TParticle &b, std::int64_t limit)
{
    return Exchanges(a.PosX, a.PosY, b.PosX, b.PosY, limit);
}

} // namespace brownsim
