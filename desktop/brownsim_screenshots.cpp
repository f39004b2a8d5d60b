// Renders brownsim's window at launch and in a running frame, and its
// measurements window during a run of 1000, to PNG files:
//   brownsim_screenshots FOLDER
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/settableclock.h"
#include "brownsim/unit1.h"

#include <QCheckBox>
#include <QTimer>

#include <cstdio>

namespace {
std::uint32_t fixedSeed() { return 1996u; }
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    brownsim::Application app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brownsim_screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    brownsim::SetClock(&fixedSeed); // the same pictures every time
    brownsim::TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    bool saved = form.grab().save(folder + QStringLiteral("/brownsim-launch.png"));

    // The run returns only when stopped: take the picture from inside it.
    form.Edit3->setText(QStringLiteral("300"));
    QTimer::singleShot(500, &form, [&] {
        saved = form.grab().save(folder + QStringLiteral("/brownsim-running.png")) && saved;
        form.Button2Click();
    });
    form.Button1Click();

    // The measurements of a run of 1000, 300 passes in.
    form.ToggleMeasurements();
    form.Edit3->setText(QStringLiteral("1000"));
    brownsim::MeasurementsWindow *measurements = form.Measurements();
    measurements->resize(1000, 760); // its own size: on this small screen it is placed at its least
    QTimer passes;
    QObject::connect(&passes, &QTimer::timeout, &form, [&] {
        // Two more tracers, from a third of the way in.
        if (measurements->Series().Passes() >= 100 && measurements->Series().TracerPlace(500) < 0) {
            measurements->PickTracer(500);
            measurements->PickTracer(750);
        }
        if (measurements->Series().Passes() >= 300)
            form.Button2Click();
    });
    passes.start(10);
    measurements->LogAxes->setChecked(true);
    form.Button1Click();
    QCoreApplication::processEvents();
    saved = measurements->grab().save(folder + QStringLiteral("/brownsim-measurements.png")) && saved;
    return saved ? 0 : 1;
}
