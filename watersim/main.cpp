#include "watersim/application.h"
#include "watersim/unit1.h"
#include "common/programoptions.h"

int main(int argc, char *argv[])
{
    int exitCode = 0;
    const auto options = ReadProgramOptions(argc, argv, "watersim",
                                            "Particles that repel one another with an inverse-square force "
                                            "in a box.",
                                            exitCode);
    if (!options)
        return exitCode;
    if (!ReportingApplication::DisplayAvailable("watersim"))
        return 1;
    watersim::Application app(argc, argv);
    watersim::TForm1 Form1;
    Form1.show();
    if (options->measure)
        Form1.ToggleMeasurements();
    return app.exec();
}
