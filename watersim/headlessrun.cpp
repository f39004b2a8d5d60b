#include "watersim/headlessrun.h"

#include "watersim/csvreport.h"
#include "watersim/integertext.h"
#include "watersim/trajectoryframe.h"
#include "common/interruption.h"
#include "common/usererror.h"

#include <cstdio>
#include <new>

namespace watersim {

HeadlessRun::HeadlessRun(const HeadlessOptions &options, const std::string &trajectory)
    : m_field(std::make_unique<ParticleField>())
{
    const std::int32_t count = StrToInt(options.count.value_or("1"));
    // The starts before it drew from the same sequence; a long way to the
    // start asked for can be cut short by Ctrl+C like the run itself.
    for (std::int32_t start = 1; start <= options.start && InterruptionGuard::Signal() == 0; ++start)
        m_field->SeedParticles(count, m_source);
    m_clock = {options.start, 0};
    m_series.Start(*m_field, m_clock);
    m_trajectory.Begin(trajectory, options.every, [&](TrajectoryWriter &writer, const std::string &path) {
        return OpenTrajectory(writer, path, *m_field, RunWidth, RunHeight, options.start);
    });
    if (m_trajectory.Due(0))
        WriteFrame(m_trajectory.Writer(), *m_field, 0);
}

void HeadlessRun::Step()
{
    m_field->StepParticles(RunWidth, RunHeight);
    ++m_clock.Tick;
    m_series.TickDone(*m_field, m_clock);
    if (m_trajectory.Due(m_clock.Tick))
        WriteFrame(m_trajectory.Writer(), *m_field, m_clock.Tick);
}

void HeadlessRun::Stop() { m_series.Stop(); }

std::string HeadlessRun::Commit() { return m_trajectory.Commit(); }

QByteArray HeadlessRun::Csv() const { return CsvReport(*m_field, m_series, RunWidth, RunHeight).Csv().toUtf8(); }

int RunHeadless(const HeadlessOptions &options)
{
    // The count is read before anything runs, so that a bad one is said at once.
    try {
        (void)StrToInt(options.count.value_or("1"));
    } catch (const UserError &error) {
        std::fprintf(stderr, "watersim: %s.\n", error.message().c_str());
        return 2;
    }
    RunPlan plan;
    plan.program = "watersim";
    plan.steps = options.steps;
    plan.unit = "тиков";
    plan.csv = options.csv;
    std::unique_ptr<HeadlessRun> run;
    try {
        run = std::make_unique<HeadlessRun>(options, options.trajectory);
    } catch (const std::bad_alloc &) {
        std::fputs("watersim: not enough memory for the run; nothing written.\n", stderr);
        return 1;
    }
    // A trajectory that cannot even be begun is said before the run, not after it.
    if (!run->TrajectoryError().empty()) {
        std::fprintf(stderr, "watersim: %s\n", run->TrajectoryError().c_str());
        return 1;
    }
    plan.make = [&](int) -> std::unique_ptr<SteppedRun> { return std::move(run); };
    return DriveRuns(plan);
}

} // namespace watersim
