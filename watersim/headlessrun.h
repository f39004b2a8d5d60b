#pragma once

#include "watersim/measurements.h"
#include "watersim/particlefield.h"
#include "watersim/formarea.h"
#include "common/headlessdriver.h"
#include "common/programoptions.h"
#include "common/headlesstrajectory.h"

#include <QByteArray>

#include <memory>

namespace watersim {

/// The area a run without a window moves its particles in: the window's drawing area.
inline constexpr int RunWidth = AreaWidth;
inline constexpr int RunHeight = AreaHeight;

/// A run without a window: the field and its energy series as the window's
/// start and timer make them, a tick at a time, with nothing drawn and no
/// event handled.
class HeadlessRun : public SteppedRun
{
public:
    /// Reads --count as the count box does (the box's default 1 where not
    /// given; ConversionError for text that is not a whole number), then
    /// seeds the field of the launch's --start-th start: a sequence of its
    /// own, fixed as the program's is, drawn on by start - 1 starts of the
    /// same count before it. The series begins there, at tick 0; with a
    /// trajectory path, so does the trajectory (TrajectoryError() says if it
    /// could not), with a frame every --every ticks.
    explicit HeadlessRun(const HeadlessOptions &options, const std::string &trajectory = {});

    /// One tick: a step of the field, then the measurements of it.
    void Step() override;
    /// Ends the series, as the window's stop does.
    void Stop() override;
    /// The CSV the measurements window saves for the same run (CsvReport).
    QByteArray Csv() const override;
    /// Commits the trajectory, when one was asked for (TrajectoryWriter::Commit()).
    std::string Commit() override;
    /// Why the trajectory could not be begun, in Russian; empty when it was, or none was asked for.
    const std::string &TrajectoryError() const { return m_trajectory.Error(); }

    const ParticleField &Field() const { return *m_field; }
    const Measurements &Series() const { return m_series; }

private:
    std::unique_ptr<ParticleField> m_field;
    UniformSource m_source;
    RunClock m_clock;
    Measurements m_series;
    HeadlessTrajectory m_trajectory;
};

/// The run the command line asks for (--run TICKS and what goes with it):
/// the count read as the box reads it (a bad one is said in the box's
/// words, in one line on standard error, exit code 2), then DriveRuns.
/// Returns the program's exit code.
int RunHeadless(const HeadlessOptions &options);

} // namespace watersim
