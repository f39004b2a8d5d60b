// The window on a real X server: it maps at its size, clicks and typing
// arrive through the server, the screen shows the field where the core says
// its particles are, and a close from the window system ends the program.
#include "watersim/application.h"
#include "watersim/unit1.h"
#include "common/testsupport/x11/xserver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using watersim::TForm1;

namespace {

constexpr QRect PaintBoxArea(7, 40, 545, 512);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb White = qRgb(255, 255, 255);

// Focuses the count box and types count over its text, through the server.
XAnswer typeCount(unsigned long window, const QString &count)
{
    const XAnswer clicked = ClickAt(window, 70, 19);
    return clicked.ok ? TypeInto(window, count) : clicked;
}

XAnswer clickButton(unsigned long window) { return ClickAt(window, 197, 20); }

} // namespace

class WatersimOnX11 : public QObject
{
    Q_OBJECT

private slots:
    void theWindowAnswersInputAndShowsTheField()
    {
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get(), Patience));
        const unsigned long window = form->winId();
        QVERIFY(WaitUntil([&] { return WindowSize(window) == QSize(659, 557); }, Patience));

        X_VERIFY(typeCount(window, QStringLiteral("2")));
        QVERIFY2(WaitUntil([&] { return form->Edit1->text() == QStringLiteral("2"); }, Patience),
                 qPrintable(form->Edit1->text()));
        X_VERIFY(clickButton(window));
        QVERIFY(WaitUntil([&] { return form->Button1->text() == QStringLiteral("стоп"); }, Patience));
        QCOMPARE(form->Field().N, 2);
        QSignalSpy ticks(form->Timer1, &QTimer::timeout);
        QVERIFY(WaitUntil([&] { return ticks.count() >= 3; }, Patience));
        X_VERIFY(clickButton(window));
        QVERIFY(WaitUntil([&] { return form->Button1->text() == QStringLiteral("старт"); }, Patience));

        // The last frame, as the server shows it.
        const QPoint first(static_cast<int>(form->Field().X[1]), static_cast<int>(form->Field().Y[1]));
        QVERIFY(WaitUntil([&] { return GrabFromServer(window, PaintBoxArea).pixel(first) == Blue; }, Patience));
        const QImage screen = GrabFromServer(window, PaintBoxArea);
        for (int i = 1; i <= 2; ++i) {
            const int x = static_cast<int>(form->Field().X[i]);
            const int y = static_cast<int>(form->Field().Y[i]);
            QCOMPARE(screen.pixel(x, y), Blue);
            QCOMPARE(screen.pixel(x + 3, y), Blue);
            QCOMPARE(screen.pixel(x, y - 7), White);
        }
        QCOMPARE(screen.pixel(540, 5), White);

        // Closed, whatever state it is in (the program itself ending is
        // checked on the real program below).
        X_VERIFY(clickButton(window));
        QVERIFY(WaitUntil([&] { return form->Button1->text() == QStringLiteral("стоп"); }, Patience));
        X_VERIFY(RequestClose(window));
        QVERIFY(WaitUntil([&] { return !form->isVisible(); }, Patience));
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
        const XAnswer found =
            StartWithWindow(program, QStringLiteral(WATERSIM_EXECUTABLE), QStringLiteral("Вода"), QSize(659, 557));
        X_VERIFY(found);
        const unsigned long window = found.output.toULong();

        X_VERIFY(clickButton(window));
        const int x = static_cast<int>(expected.X[1]);
        const int y = static_cast<int>(expected.Y[1]);
        QVERIFY(WaitUntil([&] { return GrabFromServer(window, PaintBoxArea).pixel(x, y) == Blue; }, Patience));
        const QImage screen = GrabFromServer(window, PaintBoxArea);
        QCOMPARE(screen.pixel(x - 4, y), Blue);
        QCOMPARE(screen.pixel(x + 4, y), Blue);
        QCOMPARE(screen.pixel(x + 7, y), White);
        QCOMPARE(screen.pixel(10, 10), White);

        X_VERIFY(RequestClose(window));
        X_VERIFY(AwaitCleanExit(program));
    }
};

int main(int argc, char *argv[]) { return RunOnVirtualDisplay<watersim::Application, WatersimOnX11>(argc, argv); }

#include "x11_test.moc"
