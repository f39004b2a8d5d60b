// Costs of the field's step, the frame drawing and one whole tick at the
// field's capacity of 1000 particles.
#include "watersim/application.h"
#include "watersim/unit1.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

std::unique_ptr<watersim::TForm1> shownForm()
{
    auto form = std::make_unique<watersim::TForm1>();
    form->show();
    QCoreApplication::processEvents();
    form->SeedParticles(1000);
    return form;
}

const char *pathName(watersim::StepPath path)
{
    switch (path) {
    case watersim::StepPath::Literal:
        return "literal";
    case watersim::StepPath::Avx2:
        return "avx2";
    case watersim::StepPath::Portable:
        return "portable";
    case watersim::StepPath::SoftLiteral:
        return "soft-literal";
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
    state.SetLabel(pathName(watersim::FastestStepPath()));
    state.counters["pairs/s"] = benchmark::Counter(
        static_cast<double>(state.range(0) * (state.range(0) - 1)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StepParticles)->Arg(1000)->Unit(benchmark::kMillisecond);

// A path against the literal step in one run: the two fields take the same steps in turn, so
// both see the same states and the same machine. The second argument is the number of steps
// taken after seeding before timing starts (1000: a settled field).
void BM_StepPathAgainstLiteral(benchmark::State &state)
{
    const auto path = static_cast<watersim::StepPath>(state.range(0));
    if (!watersim::StepPathAvailable(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    auto fast = std::make_unique<watersim::ParticleField>();
    auto literal = std::make_unique<watersim::ParticleField>();
    watersim::UniformSource source;
    fast->SeedParticles(1000, source);
    for (std::int64_t step = 0; step < state.range(1); ++step)
        fast->StepParticles(545, 512);
    *literal = *fast;
    using Clock = std::chrono::steady_clock;
    Clock::duration fastTime{}, literalTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        fast->StepParticlesBy(path, 545, 512);
        const auto middle = Clock::now();
        literal->StepParticlesBy(watersim::StepPath::Literal, 545, 512);
        const auto end = Clock::now();
        fastTime += middle - start;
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
    ->ArgsProduct({{static_cast<int>(watersim::FastestStepPath()), static_cast<int>(watersim::StepPath::Portable)},
                   {0, 1000}})
    ->Args({static_cast<int>(watersim::StepPath::SoftLiteral), 0})
    ->ArgNames({"path", "settled"})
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

void BM_Tick(benchmark::State &state)
{
    auto form = shownForm();
    for (auto _ : state) {
        form->Timer1Timer();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    watersim::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
