#pragma once

#include "common/trajectory.h"

#include <cstdint>
#include <functional>
#include <string>

/// The trajectory a run without a window writes when asked for one: begun
/// with the run, a frame every K steps, committed with the run's CSV, or
/// left out (with nothing behind) when the run is not committed. What went
/// wrong is kept, in the words a run prints.
class HeadlessTrajectory
{
public:
    /// Opens a writer of the program's (its OpenTrajectory()) on a path.
    using Opener = std::function<std::string(TrajectoryWriter &, const std::string &)>;

    /// Begins the trajectory at path (none when path is empty), a frame
    /// every `every` steps (at least 1); Error() says if it could not.
    void Begin(const std::string &path, std::int32_t every, const Opener &open);
    /// True when the frame of step time is due: the trajectory is open and time is a multiple of the interval.
    bool Due(std::int64_t time) const { return m_writer.IsOpen() && time % m_every == 0; }
    /// The writer, for the program's WriteFrame().
    TrajectoryWriter &Writer() { return m_writer; }
    /// Why the trajectory could not be begun, as a line to print; empty when it was, or none was asked for.
    const std::string &Error() const { return m_error; }
    /// Commits it (TrajectoryWriter::Commit()): an empty string, or what went wrong, as a line to print.
    std::string Commit();

private:
    TrajectoryWriter m_writer;
    std::string m_path;
    std::string m_error;
    std::int32_t m_every = 1;
};
