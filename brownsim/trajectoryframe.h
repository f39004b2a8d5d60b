#pragma once

#include "brownsim/particletable.h"
#include "common/trajectory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brownsim {

/// Opens writer (TrajectoryWriter::Open) at path for a run of table in an
/// area of width x height pixels seeded with seed: the velocity columns are
/// StepX and StepY, each particle's step in pixels per pass, and every frame
/// records the program, its version, the radius, the maximum speed, the
/// count and the seed (or that it is unknown). Returns an empty string or what went wrong, in Russian.
std::string OpenTrajectory(TrajectoryWriter &writer, const std::string &path, const ParticleTable &table, int width,
                           int height, std::optional<std::uint32_t> seed);

/// Writes the particles in use of table as the frame at pass (passes since the start).
void WriteFrame(TrajectoryWriter &writer, const ParticleTable &table, std::int64_t pass);

} // namespace brownsim
