// The window on a real X server: it maps at its size, clicks and typing
// arrive through the server, the screen shows blue circles on red where the
// core says its particles are, and a close from the window system during a
// run keeps the window until Stop, after which the program ends.
#include "application.h"
#include "unit1.h"
#include "xserver.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using brownsim::TForm1;

namespace {

constexpr QRect PaintBoxArea(9, 32 + 9, 840, 568); // within the panel within the form
constexpr QPoint Start(944, 284);
constexpr QPoint Stop(944, 340);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb Red = qRgb(255, 0, 0);

std::uint32_t fixedSeed() { return 424242u; }

void after(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }

} // namespace

class BrownsimOnX11 : public QObject
{
    Q_OBJECT

private slots:
    void theWindowRunsFromClicksAndKeepsAClosedWindowUntilStop()
    {
        auto table = std::make_unique<brownsim::ParticleTable>();
        table->SeedSource = &fixedSeed;
        auto form = std::make_unique<TForm1>(*table);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const unsigned long window = form->winId();
        QTRY_COMPARE_WITH_TIMEOUT(WindowSize(window), QSize(1036, 680), 30000);

        // Type a count of 40 into the count box through the server.
        ClickAt(window, 872 + 8 + 60, 8 + 112 + 10);
        const QString id = QString::number(window);
        Xdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("ctrl+a")});
        Xdotool({QStringLiteral("type"), QStringLiteral("--window"), id, QStringLiteral("40")});
        QTRY_COMPARE(form->Edit3->text(), QStringLiteral("40"));

        // What happens during the run is scheduled: the click on Start only
        // returns, inside the wait below, once the run has ended.
        int circlesSeen = 0;
        bool backgroundRed = false;
        bool keptOpen = false;
        after(400, [&] {
            const QImage screen = GrabFromServer(window, PaintBoxArea);
            backgroundRed = screen.pixel(0, 0) == Red && screen.pixel(839, 567) == Red;
            for (int i = 1; i <= table->ParticleCount; ++i) {
                const brownsim::TParticle &p = table->Particles(i);
                // The screen shows the last flushed pass: within a step of here.
                bool near = false;
                for (int dy = -4; dy <= 4 && !near; ++dy)
                    for (int dx = -4; dx <= 4 && !near; ++dx)
                        near = screen.pixel(p.PosX + dx, p.PosY + dy) == Blue;
                circlesSeen += near ? 1 : 0;
            }
            RequestClose(window);
            after(200, [&] {
                keptOpen = form->isVisible() && table->Running;
                ClickAt(window, Stop.x(), Stop.y());
            });
        });
        ClickAt(window, Start.x(), Start.y());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 60000);

        QCOMPARE(table->ParticleCount, 40);
        QVERIFY(backgroundRed);
        QCOMPARE(circlesSeen, 40);
        QVERIFY(keptOpen);
        QCOMPARE(form->RunDepth(), 0);
    }

    void closingDuringANestedRunEndsTheProgramAfterStop()
    {
        QProcess program;
        program.start(QStringLiteral(BROWNSIM_EXECUTABLE), QStringList());
        QVERIFY(program.waitForStarted());
        const unsigned long window = FindWindow(program.processId(), QStringLiteral("Brownian"));
        QVERIFY(window != 0);
        QTRY_COMPARE_WITH_TIMEOUT(WindowSize(window), QSize(1036, 680), 30000);

        ClickAt(window, Start.x(), Start.y());
        QTRY_COMPARE_WITH_TIMEOUT(GrabFromServer(window, PaintBoxArea).pixel(420, 2), Red, 30000);
        // The server delivers these in order: a second run starts nested in
        // the first, then the close arrives while both run.
        ClickAt(window, Start.x(), Start.y());
        QVERIFY(RequestClose(window));
        QVERIFY(!program.waitForFinished(500)); // the close alone does not end it
        QCOMPARE(WindowSize(window), QSize(1036, 680)); // still mapped

        ClickAt(window, Stop.x(), Stop.y());
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

int main(int argc, char *argv[])
{
    VirtualDisplay display;
    if (!UseVirtualDisplay(display))
        return 1;
    brownsim::Application app(argc, argv);
    BrownsimOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_test.moc"
