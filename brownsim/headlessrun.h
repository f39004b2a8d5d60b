#pragma once

#include "brownsim/measurements.h"
#include "brownsim/particletable.h"
#include "brownsim/formarea.h"
#include "common/headlessdriver.h"
#include "common/programoptions.h"
#include "common/headlesstrajectory.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace brownsim {

/// The area a run without a window moves its particles in: the window's drawing area.
inline constexpr int RunWidth = AreaWidth;
inline constexpr int RunHeight = AreaHeight;

/// A run without a window: the table and its measurements as the window's
/// Start and run loop make them, a pass at a time, with nothing drawn and no
/// event handled.
class HeadlessRun : public SteppedRun
{
public:
    /// Reads the settings as the window's boxes do (--radius, --speed,
    /// --count; the boxes' own defaults 5, 5 and 15 where not given), throwing
    /// ConversionError or SettingsError as a Start does, then scatters from
    /// seed and begins the series; with a trajectory path, begins the
    /// trajectory there too (TrajectoryError() says if it could not), with
    /// the frame of pass 0 and then one every --every passes.
    HeadlessRun(const HeadlessOptions &options, std::uint32_t seed, const std::string &trajectory = {});

    /// One pass: particles 1..count advanced in turn, then the measurements of its end.
    void Step() override;
    /// Ends the series, as the window's Stop does.
    void Stop() override;
    /// The CSV the measurements window saves for the same run (CsvReport).
    QByteArray Csv() const override;
    /// Commits the trajectory, when one was asked for (TrajectoryWriter::Commit()).
    std::string Commit() override;
    /// Why the trajectory could not be begun, in Russian; empty when it was, or none was asked for.
    const std::string &TrajectoryError() const { return m_trajectory.Error(); }

    const ParticleTable &Table() const { return *m_table; }
    const Measurements &Series() const { return m_series; }

private:
    std::unique_ptr<ParticleTable> m_table;
    Measurements m_series;
    HeadlessTrajectory m_trajectory;
    std::int64_t m_pass = 0;
    std::uint32_t m_seed;
};

/// The run the command line asks for (--run PASSES and what goes with it):
/// its settings read as the boxes read them (a bad one is said in the
/// box's words, in one line on standard error, exit code 2), then DriveRuns
/// with seeds seed, seed + 1, ... (the clock's reading where none is given).
/// Returns the program's exit code.
int RunHeadless(const HeadlessOptions &options, std::optional<std::uint32_t> seed);

} // namespace brownsim
