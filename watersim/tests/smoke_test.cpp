// The program as it starts, main() and all: seven particles started, a few
// ticks of the field, Stop, and the window's close ending the program with
// code 0. Small enough to run under emulation on another architecture.
#include "watersim/unit1.h"
#include "common/testsupport/window/programdriver.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <vector>

int watersimMain(int argc, char *argv[]); // the program's own main(), renamed for this test

namespace {

constexpr int Ticks = 3;
constexpr int Patience = 600000; // ms; generous for an emulated processor

void fail(const char *why) { FailProgram("watersim smoke test", why); }

std::vector<float> positions(const watersim::TForm1 &form)
{
    std::vector<float> all;
    for (int i = 1; i <= form.Field().N; ++i) {
        all.push_back(form.Field().X[i]);
        all.push_back(form.Field().Y[i]);
    }
    return all;
}

// Runs in the program's event loop once its window is up.
void drive()
{
    auto *form = VisibleWindow<watersim::TForm1>();
    if (!form)
        return fail("the program showed no window");
    form->Edit1->setText(QStringLiteral("7"));
    form->Button1->click();
    if (form->Button1->text() != QStringLiteral("стоп") || form->Field().N != 7)
        return fail("Start did not start seven particles");
    const std::vector<float> placed = positions(*form);

    // After the form's own handler, so each call follows a step and a frame.
    const auto ticks = std::make_shared<int>(0);
    QObject::connect(form->Timer1, &QTimer::timeout, form, [form, placed, ticks] {
        if (++*ticks != Ticks)
            return;
        form->Button1->click();
        if (form->Button1->text() != QStringLiteral("старт") || form->Timer1->isActive())
            return fail("Stop did not stop the timer");
        if (positions(*form) == placed)
            return fail("the particles did not move in three ticks");
        form->close(); // the last window: the program ends
    });
    QTimer::singleShot(Patience, qApp, [ticks] {
        if (*ticks < Ticks)
            fail("fewer than three ticks within the time allowed");
    });
}

void driveOnceRunning() { DriveOnceRunning(drive); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(driveOnceRunning)

int main(int argc, char *argv[]) { return watersimMain(argc, argv); }
