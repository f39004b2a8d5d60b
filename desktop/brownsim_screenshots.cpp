// Renders brownsim's window at launch and in a running frame to PNG files:
//   brownsim_screenshots FOLDER
#include "brownsim/application.h"
#include "brownsim/unit1.h"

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
    brownsim::Program().SeedSource = &fixedSeed; // the same pictures every time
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
    return saved ? 0 : 1;
}
