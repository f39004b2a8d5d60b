// The window on a real X server: it maps at its size, clicks and typing
// arrive through the server, the screen shows blue circles on red where the
// core says its particles are, and a close from the window system during a
// run keeps the window until Stop, after which the program ends.
#include "brownsim/application.h"
#include "brownsim/unit1.h"
#include "brownsim/tests/scatteredtable.h"
#include "brownsim/tests/settableclock.h"
#include "common/testsupport/x11/xserver.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <memory>

using brownsim::TForm1;

namespace {

constexpr QRect PaintBoxArea(9, 32 + 9, 840, 568); // within the panel within the form
constexpr QPoint Start(944, 284);
constexpr QPoint Stop(944, 340);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb Red = qRgb(255, 0, 0);

// Counts the close events a window receives.
class CloseWatch : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Close ? 1 : 0;
        return false;
    }
};

// What a scheduled step could not do, for the test to report once it returns.
void note(QString &failures, const XAnswer &answer)
{
    if (!answer.ok)
        failures += answer.error + QLatin1Char('\n');
}

} // namespace

class BrownsimOnX11 : public QObject
{
    Q_OBJECT

private slots:
    void theWindowRunsFromClicksAndKeepsAClosedWindowUntilStop()
    {
        auto table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&brownsim::FixedSeed<424242u>);
        auto form = std::make_unique<TForm1>(*table);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get(), Patience));
        const unsigned long window = form->winId();
        QVERIFY(WaitUntil([&] { return WindowSize(window) == QSize(1036, 680); }, Patience));

        // Type a count of 40 into the count box through the server.
        X_VERIFY(ClickAt(window, 872 + 8 + 60, 8 + 112 + 10));
        X_VERIFY(TypeInto(window, QStringLiteral("40")));
        QVERIFY2(WaitUntil([&] { return form->Edit3->text() == QStringLiteral("40"); }, Patience),
                 qPrintable(form->Edit3->text()));

        // What happens during the run is driven from a timer, whose events the
        // run loop delivers: the click on Start only returns, inside the wait
        // below, once the run has ended. First the screen must show the run,
        // then the window is asked to close, and once the close has arrived
        // Stop is clicked.
        enum class Stage {
            Showing,
            Closing,
            Stopping,
            Done
        } stage = Stage::Showing;
        int circlesSeen = 0;
        bool keptOpen = false;
        QString failures;
        CloseWatch closes;
        form->installEventFilter(&closes);
        QDeadlineTimer deadline(Patience);
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, [&] {
            if (deadline.hasExpired() && stage != Stage::Done) {
                failures += QStringLiteral("the run did not get past stage %1 within 30 s (%2 circles seen)\n")
                                .arg(static_cast<int>(stage))
                                .arg(circlesSeen);
                table->Running = false;
                stage = Stage::Done;
            }
            switch (stage) {
            case Stage::Showing: {
                if (!table->Running)
                    return;
                const QImage screen = GrabFromServer(window, PaintBoxArea);
                if (screen.isNull() || screen.pixel(0, 0) != Red || screen.pixel(839, 567) != Red)
                    return;
                circlesSeen = 0;
                for (int i = 1; i <= table->ParticleCount; ++i) {
                    const brownsim::TParticle &p = table->Particles(i);
                    // The screen shows the last flushed pass: within a step of here.
                    bool near = false;
                    for (int dy = -4; dy <= 4 && !near; ++dy)
                        for (int dx = -4; dx <= 4 && !near; ++dx)
                            near = screen.pixel(p.PosX + dx, p.PosY + dy) == Blue;
                    circlesSeen += near ? 1 : 0;
                }
                if (circlesSeen != 40)
                    return;
                note(failures, RequestClose(window));
                stage = Stage::Closing;
                return;
            }
            case Stage::Closing:
                if (closes.count == 0)
                    return;
                keptOpen = form->isVisible() && table->Running;
                note(failures, ClickAt(window, Stop.x(), Stop.y()));
                stage = Stage::Stopping;
                return;
            case Stage::Stopping:
            case Stage::Done: return;
            }
        });
        poll.start();
        X_VERIFY(ClickAt(window, Start.x(), Start.y()));
        const bool closed = WaitUntil([&] { return !form->isVisible(); }, Patience);
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        QVERIFY2(closed, "the window was still open 30 s after Start");

        QCOMPARE(stage, Stage::Stopping);
        QCOMPARE(table->ParticleCount, 40);
        QCOMPARE(circlesSeen, 40);
        QVERIFY(keptOpen);
        QCOMPARE(closes.count, 2); // the close asked for during the run, and the one made after Stop
        QCOMPARE(form->RunDepth(), 0);
    }

    void closingDuringANestedRunEndsTheProgramAfterStop()
    {
        QProcess program;
        const XAnswer found =
            StartWithWindow(program, QStringLiteral(BROWNSIM_EXECUTABLE), QStringLiteral("Brownian"), QSize(1036, 680));
        X_VERIFY(found);
        const unsigned long window = found.output.toULong();

        X_VERIFY(ClickAt(window, Start.x(), Start.y()));
        QVERIFY(WaitUntil([&] { return GrabFromServer(window, PaintBoxArea).pixel(420, 2) == Red; }, Patience));
        // The server delivers these in order: a second run starts nested in
        // the first, then the close arrives while both run.
        X_VERIFY(ClickAt(window, Start.x(), Start.y()));
        X_VERIFY(RequestClose(window));
        QVERIFY(!program.waitForFinished(500));         // the close alone does not end it
        QCOMPARE(WindowSize(window), QSize(1036, 680)); // still mapped

        X_VERIFY(ClickAt(window, Stop.x(), Stop.y()));
        X_VERIFY(AwaitCleanExit(program));
    }

    void startsPressedFarPastTheNestingLimitLeaveTheProgramRunning()
    {
        // Some 2,000 runs nested on the stack once overflowed it.
        QProcess program;
        const XAnswer found =
            StartWithWindow(program, QStringLiteral(BROWNSIM_EXECUTABLE), QStringLiteral("Brownian"), QSize(1036, 680));
        X_VERIFY(found);
        const unsigned long window = found.output.toULong();
        X_VERIFY(ClickAt(window, Start.x(), Start.y()));
        X_VERIFY(Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2500"),
                          QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("1")},
                         120000));
        X_VERIFY(ClickAt(window, Stop.x(), Stop.y()));
        QVERIFY(!program.waitForFinished(500));
        QCOMPARE(WindowSize(window), QSize(1036, 680)); // still mapped
        X_VERIFY(RequestClose(window));
        X_VERIFY(AwaitCleanExit(program));
    }
};

int main(int argc, char *argv[]) { return RunOnVirtualDisplay<brownsim::Application, BrownsimOnX11>(argc, argv); }

#include "x11_test.moc"
