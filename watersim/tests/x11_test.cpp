// The window on a real X server: it maps at its size, clicks and typing
// arrive through the server, the screen shows the field where the core says
// its particles are, and a close from the window system ends the program.
#include "application.h"
#include "unit1.h"
#include "xserver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using watersim::TForm1;

namespace {

constexpr QRect PaintBoxArea(7, 40, 545, 512);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb White = qRgb(255, 255, 255);

// Selects the count box's text and types count into it, through the server.
void typeCount(unsigned long window, const QString &count)
{
    ClickAt(window, 70, 19);
    const QString id = QString::number(window);
    Xdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("ctrl+a")});
    Xdotool({QStringLiteral("type"), QStringLiteral("--window"), id, count});
}

void clickButton(unsigned long window) { ClickAt(window, 197, 20); }

} // namespace

class WatersimOnX11 : public QObject
{
    Q_OBJECT

private slots:
    void theWindowAnswersInputAndShowsTheField()
    {
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const unsigned long window = form->winId();
        QTRY_COMPARE_WITH_TIMEOUT(WindowSize(window), QSize(659, 557), 30000);

        typeCount(window, QStringLiteral("2"));
        QTRY_COMPARE(form->Edit1->text(), QStringLiteral("2"));
        clickButton(window);
        QTRY_COMPARE(form->Button1->text(), QStringLiteral("стоп"));
        QCOMPARE(form->N, 2);
        QSignalSpy ticks(form->Timer1, &QTimer::timeout);
        QTRY_VERIFY(ticks.count() >= 3);
        clickButton(window);
        QTRY_COMPARE(form->Button1->text(), QStringLiteral("старт"));

        // The last frame, as the server shows it.
        const QPoint first(static_cast<int>(form->X[1]), static_cast<int>(form->Y[1]));
        QTRY_COMPARE_WITH_TIMEOUT(GrabFromServer(window, PaintBoxArea).pixel(first), Blue, 30000);
        const QImage screen = GrabFromServer(window, PaintBoxArea);
        for (int i = 1; i <= 2; ++i) {
            const int x = static_cast<int>(form->X[i]);
            const int y = static_cast<int>(form->Y[i]);
            QCOMPARE(screen.pixel(x, y), Blue);
            QCOMPARE(screen.pixel(x + 3, y), Blue);
            QCOMPARE(screen.pixel(x, y - 7), White);
        }
        QCOMPARE(screen.pixel(540, 5), White);

        // Closed, whatever state it is in (the program itself ending is
        // checked on the real program below).
        clickButton(window);
        QTRY_COMPARE(form->Button1->text(), QStringLiteral("стоп"));
        QVERIFY(RequestClose(window));
        QTRY_VERIFY(!form->isVisible());
    }

    void theProgramDrawsItsFirstStartAndEndsWhenClosed()
    {
        // A fresh program's first start with one particle puts it where a
        // fresh field seeded from the start of the sequence puts it.
        watersim::ParticleField expected;
        watersim::UniformSource launch;
        expected.SeedParticles(1, launch);
        expected.StepParticles(545, 512);

        QProcess program;
        program.start(QStringLiteral(WATERSIM_EXECUTABLE), QStringList());
        QVERIFY(program.waitForStarted());
        const unsigned long window = FindWindow(program.processId(), QStringLiteral("Вода"));
        QVERIFY(window != 0);
        QTRY_COMPARE_WITH_TIMEOUT(WindowSize(window), QSize(659, 557), 30000);

        clickButton(window);
        const int x = static_cast<int>(expected.X[1]);
        const int y = static_cast<int>(expected.Y[1]);
        QTRY_COMPARE_WITH_TIMEOUT(GrabFromServer(window, PaintBoxArea).pixel(x, y), Blue, 30000);
        const QImage screen = GrabFromServer(window, PaintBoxArea);
        QCOMPARE(screen.pixel(x - 4, y), Blue);
        QCOMPARE(screen.pixel(x + 4, y), Blue);
        QCOMPARE(screen.pixel(x + 7, y), White);
        QCOMPARE(screen.pixel(10, 10), White);

        QVERIFY(RequestClose(window));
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
    watersim::Application app(argc, argv);
    WatersimOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_test.moc"
