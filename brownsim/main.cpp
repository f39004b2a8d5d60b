#include "brownsim/application.h"
#include "brownsim/headlessrun.h"
#include "brownsim/instructionsets.h"
#include "brownsim/unit1.h"
#include "common/circleraster.h"
#include "common/programoptions.h"

int main(int argc, char *argv[])
{
    int exitCode = 0;
    const auto options = ReadProgramOptions(argc, argv, "brownsim",
                                            "Броуновское движение: частицы летят по прямым и обмениваются "
                                            "шагами, сблизившись.",
                                            exitCode, SeedOption::Taken, HeadlessKind::Passes);
    if (!options)
        return exitCode;
    // The paths PARTICLESIMS_PATH forces are checked now, before any window
    // or run: a refused value is one line and exit 2.
    brownsim::ForcedSearch();
    CircleRaster::Fastest();
    if (options->headless) // no window, no display, no toolkit platform
        return brownsim::RunHeadless(*options->headless, options->seed);
    if (!ReportingApplication::DisplayAvailable("brownsim", argc, argv))
        return 1;
    brownsim::Application app(argc, argv);
    brownsim::TForm1 Form1;
    Form1.SetSeed(options->seed);
    app.ShowMainWindow(Form1, Qt::AlignRight | Qt::AlignTop); // where its controls are
    if (options->measure)
        Form1.ToggleMeasurements();
    return app.exec();
}
