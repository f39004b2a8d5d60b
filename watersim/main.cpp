#include "watersim/application.h"
#include "watersim/particlefield.h"
#include "watersim/unit1.h"
#include "common/programoptions.h"

int main(int argc, char *argv[])
{
    int exitCode = 0;
    const auto options = ReadProgramOptions(argc, argv, "watersim",
                                            "Частицы в ящике, отталкивающие друг друга с силой, обратно "
                                            "пропорциональной квадрату расстояния.",
                                            exitCode);
    if (!options)
        return exitCode;
    watersim::Fastest(); // a path PARTICLESIMS_PATH forces is checked now, before any window
    if (!ReportingApplication::DisplayAvailable("watersim", argc, argv))
        return 1;
    watersim::Application app(argc, argv);
    watersim::TForm1 Form1;
    app.ShowMainWindow(Form1, Qt::AlignLeft | Qt::AlignTop); // where its controls are
    if (options->measure)
        Form1.ToggleMeasurements();
    return app.exec();
}
