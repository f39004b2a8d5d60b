#include "watersim/application.h"
#include "watersim/headlessrun.h"
#include "watersim/particlefield.h"
#include "watersim/unit1.h"
#include "common/circleraster.h"
#include "common/programoptions.h"

int main(int argc, char *argv[])
{
    int exitCode = 0;
    const auto options = ReadProgramOptions(argc, argv, "watersim",
                                            "Частицы в ящике, отталкивающие друг друга с силой, обратно "
                                            "пропорциональной квадрату расстояния.",
                                            exitCode, SeedOption::NotTaken, HeadlessKind::Ticks);
    if (!options)
        return exitCode;
    // The paths PARTICLESIMS_PATH forces are checked now, before any window
    // or run: a refused value is one line and exit 2.
    watersim::Fastest();
    CircleRaster::Fastest();
    if (options->headless) // no window, no display, no toolkit platform
        return watersim::RunHeadless(*options->headless);
    if (!ReportingApplication::DisplayAvailable("watersim", argc, argv))
        return 1;
    watersim::Application app(argc, argv);
    watersim::TForm1 Form1;
    app.ShowMainWindow(Form1, Qt::AlignLeft | Qt::AlignTop); // where its controls are
    if (options->measure)
        Form1.ToggleMeasurements();
    return app.exec();
}
