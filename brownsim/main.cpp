#include "brownsim/application.h"
#include "brownsim/unit1.h"
#include "common/programoptions.h"

int main(int argc, char *argv[])
{
    int exitCode = 0;
    const auto options = ReadProgramOptions(argc, argv, "brownsim",
                                            "Brownian motion: particles in straight lines that swap their steps "
                                            "when two come close.",
                                            exitCode);
    if (!options)
        return exitCode;
    if (!ReportingApplication::DisplayAvailable("brownsim", argc, argv))
        return 1;
    brownsim::Application app(argc, argv);
    brownsim::TForm1 Form1;
    app.ShowMainWindow(Form1, Qt::AlignRight | Qt::AlignTop); // where its controls are
    if (options->measure)
        Form1.ToggleMeasurements();
    return app.exec();
}
