#include "brownsim/particletable.h"

#include <chrono>
#include <memory>

namespace brownsim {

std::uint32_t Generator::ClockSeed()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks);
}

ParticleTable &Program()
{
    static const auto table = std::make_unique<ParticleTable>();
    return *table;
}

void ParticleTable::scatterOne(int i, int width, int height)
{
    const std::int32_t R = ParticleRadius;
    TParticle &p = Particles(i);
    p.PosX = Random.Range(R, static_cast<std::int32_t>(std::int64_t{width} - R));
    p.PosY = Random.Range(R, static_cast<std::int32_t>(std::int64_t{height} - R));
    const std::uint32_t degrees = Random.Draw(360);
    p.Speed = static_cast<std::uint8_t>(Random.Range(1, MaxSpeed));
    const Heading heading = HeadingFor(degrees, p.Speed);
    p.Angle = heading.Angle;
    p.StepX = heading.StepX;
    p.StepY = heading.StepY;
}

void ParticleTable::AdvanceParticle(int i, int width, int height)
{
    if (!m_index.BuiltFor(count(), width, height, ParticleRadius, Search))
        Reindex(width, height);
    // Positions do not change while steps are exchanged, so who is close is
    // known up front; exchanging in index order passes steps along as a
    // plain scan of every particle would.
    TParticle &p = Particles(i);
    std::int32_t stepX = p.StepX;
    std::int32_t stepY = p.StepY;
    const std::span<const std::int32_t> close = m_index.CloseTo(i, m_particles.data());
    m_exchanges += close.size();
    for (const std::int32_t j : close) {
        TParticle &q = Particles(j);
        std::swap(stepX, q.StepX);
        std::swap(stepY, q.StepY);
    }
    p.StepX = stepX;
    p.StepY = stepY;

    const std::int64_t R = ParticleRadius;
    const auto bounce = [](std::int64_t &at, std::int32_t &step, std::int64_t low, std::int64_t high) {
        if (at > high) {
            at = high;
            step = -step;
        }
        if (at < low) {
            at = low;
            step = -step;
        }
    };
    std::int64_t x = std::int64_t{p.PosX} + p.StepX;
    std::int64_t y = std::int64_t{p.PosY} + p.StepY;
    bounce(x, p.StepX, R, width - R);
    bounce(y, p.StepY, R, height - R);
    p.PosX = static_cast<std::int32_t>(x);
    p.PosY = static_cast<std::int32_t>(y);
    m_index.Moved(i, m_particles.data());
}

void ParticleTable::Reindex(int width, int height)
{
    m_index.Build(m_particles.data(), count(), width, height, ParticleRadius, Search);
}

} // namespace brownsim
