/*
 * Records a particle table as a trajectory: the writer is opened once with the column names and
 * run settings, then given one frame of positions and steps for each pass recorded.
 */
#include "brownsim/trajectoryframe.h"

namespace brownsim {

std::string OpenTrajectory(TrajectoryWriter &writer, const std::string &path, const ParticleTable &table, int width,
                           int height, std::optional<std::uint32_t> seed)
{
    TrajectoryLayout layout;
    layout.width = width;
    layout.height = height;
    layout.velocityX = "StepX";
    layout.velocityY = "StepY";
    layout.settings = {
        {"program", "brownsim"},
        {"version", PARTICLESIMS_VERSION},
        {"radius_px", std::to_string(table.ParticleRadius)},
        {"max_speed_px_per_pass", std::to_string(table.MaxSpeed)},
        {"particles", std::to_string(CountInUse(table.ParticleCount))},
        {"seed", seed ? std::to_string(*seed) : std::string("unknown")},
        {"length_unit", "px"},
        {"time_unit", "pass"},
        {"velocity_unit", "px/pass"},
    };
    return writer.Open(path, std::move(layout));
}

void WriteFrame(TrajectoryWriter &writer, const ParticleTable &table, std::int64_t pass)
{
    // Taken once, so the number announced to BeginFrame() is the number of particles the loop
    // hands over.
    const int count = CountInUse(table.ParticleCount);
    writer.BeginFrame(pass, count);
    // Particles are numbered from 1, so count itself is included; a count of 0 gives a frame
    // without particles.
    for (int i = 1; i <= count; ++i) {
        const TParticle &p = table.Particles(i);
        writer.Particle(p.PosX, p.PosY, p.StepX, p.StepY);
    }
    writer.EndFrame();
}

} // namespace brownsim
