// Costs of the field's step, the frame drawing and one whole tick at the
// field's capacity of 1000 particles.
#include "watersim/application.h"
#include "watersim/unit1.h"

#include <benchmark/benchmark.h>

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

void BM_StepParticles(benchmark::State &state)
{
    auto field = std::make_unique<watersim::ParticleField>();
    watersim::UniformSource source;
    field->SeedParticles(static_cast<std::int32_t>(state.range(0)), source);
    for (auto _ : state) {
        field->StepParticles(545, 512);
        benchmark::DoNotOptimize(field->X[1]);
    }
    state.counters["pairs/s"] = benchmark::Counter(
        static_cast<double>(state.range(0) * (state.range(0) - 1)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StepParticles)->Arg(1000)->Unit(benchmark::kMillisecond);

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
