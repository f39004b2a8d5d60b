// The program as it starts, main() and all: a run started, a few passes of
// the particles, Stop, and the window's close ending the program with code
// 0; started with --seed, the run starts from it. Small enough to run under
// emulation on another architecture.
#include "brownsim/unit1.h"
#include "common/testsupport/window/programdriver.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int brownsimMain(int argc, char *argv[]); // the program's own main(), renamed for this test

namespace {

constexpr int Patience = 600000; // ms; generous for an emulated processor

void fail(const char *why) { FailProgram("brownsim smoke test", why); }

// Started with --seed N, the run must have started from N.
bool usedTheSeedGiven(const brownsim::TForm1 &form)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--seed"));
    if (at < 0)
        return true;
    bool number = false;
    const std::uint32_t seed = at + 1 < arguments.size() ? arguments[at + 1].toUInt(&number) : 0;
    return number && form.SeedInUse() == seed;
}

// Runs in the program's event loop once its window is up.
void drive()
{
    auto *form = VisibleWindow<brownsim::TForm1>();
    if (!form)
        return fail("the program showed no window");

    // Particle 1 moves on every pass: once it has been seen at three places
    // after the scatter, at least two passes have run. Then Stop, and once
    // the run has ended, close.
    auto *timer = new QTimer(form);
    const auto moves = std::make_shared<int>(-1);
    const auto last = std::make_shared<QPoint>();
    QObject::connect(timer, &QTimer::timeout, form, [form, timer, moves, last] {
        if (form->RunDepth() == 0) {
            if (*moves < 2)
                return;
            timer->stop();
            if (!usedTheSeedGiven(*form))
                return fail("the run did not start from the seed given with --seed");
            form->close(); // the last window: the program ends
            return;
        }
        const brownsim::TParticle &first = brownsim::Program().Particles(1);
        const QPoint at(first.PosX, first.PosY);
        if (at != *last) {
            *last = at;
            ++*moves;
        }
        if (*moves == 2)
            form->Button2->click();
    });
    timer->start(1);
    QTimer::singleShot(Patience, qApp, [moves] {
        if (*moves < 2)
            fail("fewer than two passes within the time allowed");
    });
    form->Button1->click(); // returns once the run has stopped
    if (*moves < 2)
        fail("the run ended before two passes");
}

void driveOnceRunning() { DriveOnceRunning(drive); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(driveOnceRunning)

int main(int argc, char *argv[]) { return brownsimMain(argc, argv); }
