// Renders watersim's window at launch and in a running frame, and its
// measurements window during a run of 1000, to PNG files:
//   watersim_screenshots FOLDER
#include "watersim/application.h"
#include "watersim/measurementswindow.h"
#include "watersim/unit1.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    watersim::Application app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: watersim_screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    watersim::TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    bool saved = form.grab().save(folder + QStringLiteral("/watersim-launch.png"));

    form.Edit1->setText(QStringLiteral("60"));
    form.Button1Click();
    for (int tick = 0; tick < 40; ++tick) {
        form.Timer1Timer();
        QCoreApplication::processEvents();
    }
    saved = form.grab().save(folder + QStringLiteral("/watersim-running.png")) && saved;
    form.Button1Click();

    // The measurements of a later start of 1000, 100 ticks in, at the
    // window's own size (beside the main window on this small screen it is
    // narrowed).
    form.ToggleMeasurements();
    form.Measurements()->resize(900, 700);
    form.Edit1->setText(QStringLiteral("1000"));
    form.Button1Click();
    for (int tick = 0; tick < 100; ++tick)
        form.Timer1Timer();
    form.Button1Click();
    QCoreApplication::processEvents();
    saved = form.Measurements()->grab().save(folder + QStringLiteral("/watersim-measurements.png")) && saved;
    return saved ? 0 : 1;
}
