#include "brownsim/headlessrun.h"

#include "brownsim/application.h"
#include "brownsim/csvreport.h"
#include "brownsim/settings.h"
#include "common/usererror.h"

#include <cstdio>
#include <new>

namespace brownsim {

HeadlessRun::HeadlessRun(const HeadlessOptions &options, std::uint32_t seed)
    : m_table(std::make_unique<ParticleTable>()),
      m_seed(seed)
{
    ApplySettings(*m_table, options.radius.value_or("5"), options.speed.value_or("5"), options.count.value_or("15"));
    m_table->ScatterParticles(RunWidth, RunHeight, seed);
    m_table->Running = true;
    m_series.Start(*m_table, RunWidth, RunHeight);
}

void HeadlessRun::Step()
{
    const int count = CountInUse(m_table->ParticleCount);
    for (int i = 1; i <= count; ++i)
        m_table->AdvanceParticle(i, RunWidth, RunHeight);
    m_series.PassDone(*m_table);
    // The trajectory's frame of this pass (--trajectory, every --every
    // passes) is written here, by TrajectoryWriter (common/trajectory.h).
}

void HeadlessRun::Stop()
{
    m_table->Running = false;
    m_series.Stop();
}

QByteArray HeadlessRun::Csv() const { return CsvReport(*m_table, m_series, m_seed).Csv().toUtf8(); }

int RunHeadless(const HeadlessOptions &options, std::optional<std::uint32_t> seed)
{
    if (!options.trajectory.empty()) {
        // Until TrajectoryWriter is wired into HeadlessRun::Step().
        std::fputs("brownsim: '--trajectory' is not available in this build.\n", stderr);
        return 2;
    }
    const std::uint32_t first = seed ? *seed : Generator::ClockSeed();
    std::unique_ptr<HeadlessRun> run0;
    try {
        run0 = std::make_unique<HeadlessRun>(options, first);
    } catch (const UserError &error) {
        // The boxes' message, in one line.
        std::fprintf(stderr, "brownsim: %s\n", Application::ReportText(error.message()).toUtf8().constData());
        return 2;
    } catch (const std::bad_alloc &) {
        std::fputs("brownsim: not enough memory for the run; nothing written.\n", stderr);
        return 1;
    }
    RunPlan plan;
    plan.program = "brownsim";
    plan.runs = options.runs;
    plan.steps = options.steps;
    plan.unit = "проходов";
    plan.csv = options.csv;
    plan.make = [&](int k) -> std::unique_ptr<SteppedRun> {
        if (k == 0)
            return std::move(run0);
        return std::make_unique<HeadlessRun>(options, first + static_cast<std::uint32_t>(k));
    };
    return DriveRuns(plan);
}

} // namespace brownsim
