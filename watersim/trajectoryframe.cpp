/*
 * Passes a particle field to a trajectory writer: column names and run settings once at opening,
 * then one frame per call.
 */
#include "watersim/trajectoryframe.h"

namespace watersim {

std::string OpenTrajectory(TrajectoryWriter &writer, const std::string &path, const ParticleField &field, int width,
                           int height, int start)
{
    TrajectoryLayout layout;
    layout.width = width;
    layout.height = height;
    layout.velocityX = "VX";
    layout.velocityY = "VY";
    // The count becomes text here, while WriteFrame reads N afresh, so reseeding with another
    // count mid-run would leave this entry stale.
    layout.settings = {
        {"program", "watersim"},
        {"version", PARTICLESIMS_VERSION},
        {"particles", std::to_string(field.N)},
        {"start", std::to_string(start)},
        {"length_unit", "px"},
        {"time_unit", "tick"},
        {"velocity_unit", "px/tick"},
    };
    return writer.Open(path, std::move(layout));
}

void WriteFrame(TrajectoryWriter &writer, const ParticleField &field, std::int64_t tick)
{
    writer.BeginFrame(tick, field.N);
    // Particles are indexed from 1: N = 3 reads 1, 2 and 3; N = 0 adds none.
    for (int i = 1; i <= field.N; ++i)
        writer.Particle(field.X[i], field.Y[i], field.VX[i], field.VY[i]);
    writer.EndFrame();
}

} // namespace watersim
