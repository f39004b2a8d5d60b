#pragma once

#include "common/trajectory.h"
#include "watersim/particlefield.h"

#include <cstdint>
#include <string>

namespace watersim {

/// Opens writer (TrajectoryWriter::Open) at path for a run of field in an
/// area of width x height pixels from the given start of the launch: the
/// velocity columns are VX and VY in pixels per tick, and every frame
/// records the program, its version, the count and the start. Returns an
/// empty string or what went wrong, in Russian.
std::string OpenTrajectory(TrajectoryWriter &writer, const std::string &path, const ParticleField &field, int width,
                           int height, int start);

/// Writes particles 1..N of field as the frame at tick (ticks since the start).
void WriteFrame(TrajectoryWriter &writer, const ParticleField &field, std::int64_t tick);

} // namespace watersim
