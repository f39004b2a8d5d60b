#include "watersim/headlessrun.h"

#include "watersim/csvreport.h"
#include "watersim/integertext.h"
#include "common/interruption.h"
#include "common/usererror.h"

#include <cstdio>
#include <new>

namespace watersim {

HeadlessRun::HeadlessRun(const HeadlessOptions &options)
    : m_field(std::make_unique<ParticleField>())
{
    const std::int32_t count = StrToInt(options.count.value_or("1"));
    // The starts before it drew from the same sequence; a long way to the
    // start asked for can be cut short by Ctrl+C like the run itself.
    for (std::int32_t start = 1; start <= options.start && InterruptionGuard::Signal() == 0; ++start)
        m_field->SeedParticles(count, m_source);
    m_clock = {options.start, 0};
    m_series.Start(*m_field, m_clock);
}

void HeadlessRun::Step()
{
    m_field->StepParticles(RunWidth, RunHeight);
    ++m_clock.Tick;
    m_series.TickDone(*m_field, m_clock);
    // The trajectory's frame of this tick (--trajectory, every --every
    // ticks) is written here, by TrajectoryWriter (common/trajectory.h).
}

void HeadlessRun::Stop() { m_series.Stop(); }

QByteArray HeadlessRun::Csv() const { return CsvReport(*m_field, m_series, RunWidth, RunHeight).Csv().toUtf8(); }

int RunHeadless(const HeadlessOptions &options)
{
    if (!options.trajectory.empty()) {
        // Until TrajectoryWriter is wired into HeadlessRun::Step().
        std::fputs("watersim: '--trajectory' is not available in this build.\n", stderr);
        return 2;
    }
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
    plan.make = [&](int) -> std::unique_ptr<SteppedRun> { return std::make_unique<HeadlessRun>(options); };
    return DriveRuns(plan);
}

} // namespace watersim
