// Costs of the field's step, the frame drawing and one whole tick at the
// field's capacity of 1000 particles, with the measurements window closed
// and open; with --xvfb on a private X server.
#include "watersim/application.h"
#include "watersim/measurementswindow.h"
#include "watersim/unit1.h"
#include "common/testsupport/bench/benchmarking.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

std::unique_ptr<watersim::TForm1> shownForm()
{
    auto form = std::make_unique<watersim::TForm1>();
    form->show();
    QCoreApplication::processEvents();
    form->Field().SeedParticles(1000);
    return form;
}

const char *pathName(watersim::StepPath path)
{
    switch (path) {
    case watersim::StepPath::Literal: return "literal";
    case watersim::StepPath::Avx2: return "avx2";
    case watersim::StepPath::Portable: return "portable";
    case watersim::StepPath::SoftLiteral: return "soft-literal";
    }
    return "?";
}

// The step the window takes, at 1000 particles.
void BM_StepParticles(benchmark::State &state)
{
    auto field = std::make_unique<watersim::ParticleField>();
    watersim::UniformSource source;
    field->SeedParticles(static_cast<std::int32_t>(state.range(0)), source);
    for (auto _ : state) {
        field->StepParticles(545, 512);
        benchmark::DoNotOptimize(field->X[1]);
    }
    state.SetLabel(pathName(watersim::Fastest()));
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.range(0) * (state.range(0) - 1)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StepParticles)->Arg(1000)->Unit(benchmark::kMillisecond);

// The field at 1000 particles run `steps` steps from seeding with the
// step the window takes (which gives the literal step's bits), made once
// per process: a few hundred steps in, most particles sit on a wall.
const watersim::ParticleField &fieldAfter(int steps)
{
    static std::map<int, std::unique_ptr<watersim::ParticleField>> fields;
    auto &field = fields[steps];
    if (!field) {
        field = std::make_unique<watersim::ParticleField>();
        watersim::UniformSource source;
        field->SeedParticles(1000, source);
        for (int step = 0; step < steps; ++step)
            field->StepParticles(545, 512);
    }
    return *field;
}

// The path the window takes against the literal step on the same state: the
// field `from` steps after seeding (0 fresh, 250 and 1000 settled). Each
// iteration steps a copy of that state by each path in turn, so both see the
// same states and the same machine.
void BM_StepPathAgainstLiteral(benchmark::State &state)
{
    const auto path = static_cast<watersim::StepPath>(state.range(0));
    if (!watersim::Available(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    const watersim::ParticleField &start = fieldAfter(static_cast<int>(state.range(1)));
    auto fast = std::make_unique<watersim::ParticleField>();
    auto literal = std::make_unique<watersim::ParticleField>();
    using Clock = std::chrono::steady_clock;
    Clock::duration fastTime{}, literalTime{};
    for (auto _ : state) {
        *fast = start;
        *literal = start;
        const auto begin = Clock::now();
        fast->StepParticlesBy(path, 545, 512);
        const auto middle = Clock::now();
        literal->StepParticlesBy(watersim::StepPath::Literal, 545, 512);
        const auto end = Clock::now();
        fastTime += middle - begin;
        literalTime += end - middle;
        benchmark::DoNotOptimize(fast->X[1]);
        benchmark::DoNotOptimize(literal->X[1]);
    }
    const double steps = static_cast<double>(state.iterations());
    const double fastMs = std::chrono::duration<double, std::milli>(fastTime).count() / steps;
    const double literalMs = std::chrono::duration<double, std::milli>(literalTime).count() / steps;
    state.SetLabel(pathName(path));
    state.counters["path_ms"] = fastMs;
    state.counters["literal_ms"] = literalMs;
    state.counters["ratio"] = fastMs / literalMs;
}
// The path the window takes, the portable one (with its software fallback), and the literal
// step through the software extended type, on fresh and settled fields.
BENCHMARK(BM_StepPathAgainstLiteral)
    ->ArgsProduct({{static_cast<int>(watersim::Fastest()), static_cast<int>(watersim::StepPath::Portable)},
                   {0, 250, 1000}})
    ->Args({static_cast<int>(watersim::StepPath::SoftLiteral), 0})
    ->ArgNames({"path", "from"})
    ->Unit(benchmark::kMillisecond);

void BM_DrawField(benchmark::State &state)
{
    auto form = shownForm();
    for (auto _ : state)
        form->DrawField();
}
BENCHMARK(BM_DrawField)->Unit(benchmark::kMicrosecond);

// Drawing plus the screen update it schedules, delivered by the event loop.
void BM_DrawAndScreenUpdate(benchmark::State &state)
{
    auto form = shownForm();
    for (auto _ : state) {
        form->DrawField();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_DrawAndScreenUpdate)->Unit(benchmark::kMicrosecond);

// One whole tick as the timer delivers it (step, frame, screen update) on
// the field `from` steps after seeding: 0 fresh, 1000 settled. Each
// iteration starts from that state again.
void BM_Tick(benchmark::State &state)
{
    auto form = shownForm();
    const watersim::ParticleField &start = fieldAfter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        form->Field() = start;
        state.ResumeTiming();
        form->Timer1Timer();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(1000)->ArgName("from")->Unit(benchmark::kMillisecond);

// A tick with the measurements window closed against one with it open, in
// one run: two windows over fields seeded alike, ticked in turn, so that
// both see the same machine and the same heating. What counts is the CPU
// time of the whole process from one tick to the next, the event loop's
// handling of the repaint and its transfer to the window system included,
// the toolkit's own threads too. Each tick is followed by idle_ms of the
// event loop, as in the program (its timer's 100 ms, where the caches cool
// between ticks), or only by the handling of what it left pending (0); the
// ticks timed start `from` ticks after seeding (1500: the energy plot's
// lines as long as they grow).
void BM_TickMeasuredAgainstClosed(benchmark::State &state)
{
    const auto seeded = [] {
        auto form = std::make_unique<watersim::TForm1>();
        form->show();
        QCoreApplication::processEvents();
        watersim::UniformSource source;
        form->Field().SeedParticles(1000, source);
        return form;
    };
    auto closed = seeded();
    auto open = seeded();
    open->ToggleMeasurements();
    open->Measurements()->RunStarted(open->PaintBox1->width(), open->PaintBox1->height());
    for (int tick = 0; tick < state.range(1); ++tick) {
        closed->Timer1Timer();
        open->Timer1Timer();
    }
    RunEventLoopFor(200); // both windows shown and painted
    const int idle = static_cast<int>(state.range(0));
    double closedSeconds = 0;
    double openSeconds = 0;
    const auto tick = [idle](watersim::TForm1 &form) {
        const double start = ProcessCpuSeconds();
        form.Timer1Timer();
        RunEventLoopFor(idle); // the frame and the plots are painted and sent
        return ProcessCpuSeconds() - start;
    };
    for (auto _ : state) {
        const double c = tick(*closed);
        const double o = tick(*open);
        closedSeconds += c;
        openSeconds += o;
        state.SetIterationTime(o);
    }
    const auto n = static_cast<double>(state.iterations());
    state.SetLabel(QGuiApplication::platformName().toStdString());
    state.counters["closed_ms"] = closedSeconds / n * 1e3;
    state.counters["open_ms"] = openSeconds / n * 1e3;
    state.counters["extra_ms"] = (openSeconds - closedSeconds) / n * 1e3;
}
BENCHMARK(BM_TickMeasuredAgainstClosed)
    ->Args({0, 0})
    ->Args({100, 0})
    ->Args({100, 1500})
    ->ArgNames({"idle_ms", "from"})
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// What the measurements window adds to a tick once the field has heated for
// a while: its plots refreshed from the field and the window painted, the
// field held still.
void BM_MeasurementsRedraw(benchmark::State &state)
{
    auto form = std::make_unique<watersim::TForm1>();
    form->show();
    QCoreApplication::processEvents();
    watersim::UniformSource source;
    form->Field().SeedParticles(1000, source);
    form->ToggleMeasurements();
    watersim::MeasurementsWindow *window = form->Measurements();
    // At its own size, in two columns, as it opens beside the main window
    // where the screen has room: the offscreen screen has none and would
    // narrow it to one scrolled column, whose scroll bar the whole window's
    // repaint below would paint again at every iteration.
    window->resize(900, 700);
    QCoreApplication::processEvents();
    window->RunStarted(form->PaintBox1->width(), form->PaintBox1->height());
    for (int tick = 0; tick < 300; ++tick)
        form->Timer1Timer();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window->Refresh();
        // Painted now: left to the event loop, the platform would paint at
        // most once per screen refresh, not after every iteration.
        window->repaint();
    }
}
BENCHMARK(BM_MeasurementsRedraw)->Unit(benchmark::kMicrosecond);

// What the measurements compute per tick, without drawing: g(r) above all,
// then the potential energy over as many pairs.
void BM_MeasurementsOfATick(benchmark::State &state)
{
    watersim::ParticleField field;
    watersim::UniformSource source;
    field.SeedParticles(1000, source);
    for (int tick = 0; tick < 40; ++tick)
        field.StepParticles(545, 512);
    const watersim::Velocities before = watersim::VelocitiesOf(field);
    for (auto _ : state) {
        benchmark::DoNotOptimize(watersim::RadialDistribution(field, 545, 512));
        benchmark::DoNotOptimize(watersim::Speeds(field));
        benchmark::DoNotOptimize(watersim::KineticEnergy(field));
        benchmark::DoNotOptimize(watersim::PotentialEnergy(field));
        benchmark::DoNotOptimize(watersim::WallMomentum(before, field));
    }
}
BENCHMARK(BM_MeasurementsOfATick)->Unit(benchmark::kMicrosecond);

// The potential energy alone, half a million pairs.
void BM_PotentialEnergy(benchmark::State &state)
{
    watersim::ParticleField field;
    watersim::UniformSource source;
    field.SeedParticles(1000, source);
    for (auto _ : state)
        benchmark::DoNotOptimize(watersim::PotentialEnergy(field));
}
BENCHMARK(BM_PotentialEnergy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<watersim::Application>(argc, argv); }
