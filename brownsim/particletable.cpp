#include "brownsim/particletable.h"

#include <cstddef>
#include <memory>
#include <type_traits>

namespace brownsim {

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

namespace {

struct Step
{
    std::int32_t x, y;
    void To(TParticle &q) const
    {
        q.StepX = x;
        q.StepY = y;
    }
};

// Record `index` (1 based) of records, as an unsigned offset, so that the
// index is widened with no sign and the 1 folded into the address.
template <class Index>
TParticle &recordAt(TParticle *records, Index index)
{
    return records[static_cast<std::size_t>(static_cast<std::make_unsigned_t<Index>>(index)) - 1];
}

// Each close particle takes the step the one before it held, the first the
// step carried in; gives the last one's. Four steps are read before any of
// the four is written, so that the reads run ahead of the writes: at a few
// hundred exchanges that is about a third faster than a read and a write in
// turn.
template <class Index>
Step passAlong(Step carried, std::span<const Index> close, TParticle *records)
{
    std::size_t k = 0;
    for (; k + 4 <= close.size(); k += 4) {
        TParticle &q0 = recordAt(records, close[k]);
        TParticle &q1 = recordAt(records, close[k + 1]);
        TParticle &q2 = recordAt(records, close[k + 2]);
        TParticle &q3 = recordAt(records, close[k + 3]);
        const Step s0{q0.StepX, q0.StepY};
        const Step s1{q1.StepX, q1.StepY};
        const Step s2{q2.StepX, q2.StepY};
        const Step s3{q3.StepX, q3.StepY};
        carried.To(q0);
        s0.To(q1);
        s1.To(q2);
        s2.To(q3);
        carried = s3;
    }
    for (; k < close.size(); ++k) {
        TParticle &q = recordAt(records, close[k]);
        const Step s{q.StepX, q.StepY};
        carried.To(q);
        carried = s;
    }
    return carried;
}

} // namespace

void ParticleTable::AdvanceParticle(int i, int width, int height)
{
    if (!m_index.BuiltFor(count(), width, height, ParticleRadius, Search))
        Reindex(width, height);
    // Positions do not change while steps are exchanged, so who is close is
    // known up front; exchanging in index order passes steps along as a
    // plain scan of every particle would, the moving particle's first and
    // the last close one's back to it.
    TParticle &p = Particles(i);
    const CloseSet close = m_index.CloseTo(i, m_particles.data());
    m_exchanges += close.size();
    Step carried{p.StepX, p.StepY};
    carried = passAlong(carried, close.wide, m_particles.data());
    carried = passAlong(carried, close.narrow, m_particles.data());
    carried.To(p);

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
