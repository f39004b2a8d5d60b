/*
 * Runs the simulation with no window. RunHeadless() builds run 0 itself, so that bad settings
 * (exit code 2), lack of memory or a trajectory that cannot be begun (exit code 1) end the program
 * before DriveRuns() starts; the plan's make callback then supplies the runs. A HeadlessRun
 * scatters its table once, in the constructor, and each Step() moves the particles, feeds the
 * series and writes a frame when one is due. Csv() composes its text from the table and series as
 * they stand at the call.
 */
#include "brownsim/headlessrun.h"

#include "brownsim/application.h"
#include "brownsim/csvreport.h"
#include "brownsim/settings.h"
#include "brownsim/trajectoryframe.h"
#include "common/usererror.h"

#include <cstdio>
#include <new>

namespace brownsim {

HeadlessRun::HeadlessRun(const HeadlessOptions &options, std::uint32_t seed, const std::string &trajectory)
    : m_table(std::make_unique<ParticleTable>()),
      m_seed(seed)
{
    ApplySettings(*m_table, options.radius.value_or("5"), options.speed.value_or("5"), options.count.value_or("15"));
    m_table->ScatterParticles(RunWidth, RunHeight, seed);
    m_table->Running = true;
    // Must follow the scattering: the series takes the positions it finds here as the origin of
    // its displacements.
    m_series.Start(*m_table, RunWidth, RunHeight);
    m_trajectory.Begin(trajectory, options.every, [&](TrajectoryWriter &writer, const std::string &path) {
        return OpenTrajectory(writer, path, *m_table, RunWidth, RunHeight, seed);
    });
    if (m_trajectory.Due(0))
        WriteFrame(m_trajectory.Writer(), *m_table, 0);
}

void HeadlessRun::Step()
{
    const int count = CountInUse(m_table->ParticleCount);
    for (int i = 1; i <= count; ++i)
        m_table->AdvanceParticle(i, RunWidth, RunHeight);
    // Only after the whole loop: the series compares each particle with where the previous pass
    // left it, so a call midway would mix two passes.
    m_series.PassDone(*m_table);
    ++m_pass;
    if (m_trajectory.Due(m_pass))
        WriteFrame(m_trajectory.Writer(), *m_table, m_pass);
}

void HeadlessRun::Stop()
{
    m_table->Running = false;
    m_series.Stop();
}

std::string HeadlessRun::Commit() { return m_trajectory.Commit(); }

QByteArray HeadlessRun::Csv() const { return CsvReport(*m_table, m_series, m_seed).Csv().toUtf8(); }

int RunHeadless(const HeadlessOptions &options, std::optional<std::uint32_t> seed)
{
    const std::uint32_t first = seed ? *seed : Generator::ClockSeed();
    // Run k's trajectory, numbered as its CSV is when there are several.
    const auto trajectoryPath = [&](int k) {
        // With three runs, k = 0, 1, 2 take the numbers 1, 2, 3; a single run keeps the path as
        // given.
        return options.trajectory.empty() || options.runs <= 1 ? options.trajectory
                                                               : NumberedPath(options.trajectory, k + 1);
    };
    std::unique_ptr<HeadlessRun> run0;
    try {
        run0 = std::make_unique<HeadlessRun>(options, first, trajectoryPath(0));
    } catch (const UserError &error) {
        // The boxes' message, in one line.
        std::fprintf(stderr, "brownsim: %s\n", Application::ReportText(error.message()).toUtf8().constData());
        return 2;
    } catch (const std::bad_alloc &) {
        std::fputs("brownsim: not enough memory for the run; nothing written.\n", stderr);
        return 1;
    }
    // A trajectory that cannot even be begun is said before the run, not after it.
    if (!run0->TrajectoryError().empty()) {
        std::fprintf(stderr, "brownsim: %s\n", run0->TrajectoryError().c_str());
        return 1;
    }
    RunPlan plan;
    plan.program = "brownsim";
    plan.runs = options.runs;
    plan.steps = options.steps;
    plan.unit = "проходов";
    plan.csv = options.csv;
    plan.make = [&](int k) -> std::unique_ptr<SteppedRun> {
        // Leaves run0 empty, so a second request for run 0 would get a null pointer.
        if (k == 0)
            return std::move(run0);
        // The sum is unsigned and wraps: after seed 4294967295 comes 0.
        return std::make_unique<HeadlessRun>(options, first + static_cast<std::uint32_t>(k), trajectoryPath(k));
    };
    return DriveRuns(plan);
}

} // namespace brownsim
