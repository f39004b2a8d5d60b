// The measurements windows on a real X server: the plots as the server shows
// them, and --measure opening the window at start in both programs.
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/settableclock.h"
#include "brownsim/tracermap.h"
#include "brownsim/unit1.h"
#include "common/plotwidget.h"
#include "common/testsupport/x11/xserver.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

std::uint32_t fixedSeed() { return 1996u; }

// Pixels of part of image close to colour.
int pixelsOf(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                                 + std::abs(c.blue() - colour.blue())
                             < 40
                         ? 1
                         : 0;
        }
    }
    return count;
}

} // namespace

class MeasurementsOnX11 : public QObject
{
    Q_OBJECT

private slots:
    void thePlotsAreOnTheScreen()
    {
        brownsim::ParticleTable table;
        brownsim::SetClock(&fixedSeed);
        brownsim::TForm1 form(table);
        form.show();
        form.ToggleMeasurements();
        brownsim::MeasurementsWindow *window = form.Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        form.Edit3->setText(QStringLiteral("1000"));
        auto *poll = new QTimer(&form);
        connect(poll, &QTimer::timeout, &form, [&] {
            if (window->Series().Passes() >= 60)
                form.Button2Click();
        });
        poll->start(5);
        form.Button1Click();
        poll->stop();

        // Drawn and on the server: the MSD's line in its plot, the blue dots on the map.
        const QColor line = window->MsdPlot->CurveAt(brownsim::MeasurementsWindow::MsdCurve).color;
        // Where a widget lies in the window (the plots stand in panels of their own).
        const auto within = [window](const QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
        QImage plot;
        QVERIFY(WaitUntil(
            [&] {
                plot = GrabFromServer(window->winId(), within(window->MsdPlot));
                return pixelsOf(plot, line) > 100;
            },
            Patience));
        const QImage whole = GrabFromServer(window->winId(), window->rect());
        QVERIFY(!whole.isNull());
        // Saved beside the test program, for a look at what the server showed.
        const QString shot =
            QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("brownsim-measurements-x11.png"));
        QVERIFY2(whole.save(shot), qPrintable(shot));
        QVERIFY(pixelsOf(GrabFromServer(window->winId(), within(window->Map)), QColor(70, 70, 200)) > 500);
    }

    void measureOpensTheWindowAtStart_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("mainTitle");
        QTest::addColumn<QString>("measurementsTitle");
        QTest::newRow("brownsim") << QStringLiteral(BROWNSIM_EXECUTABLE) << QStringLiteral("Brownian")
                                  << QStringLiteral("Измерения — Броуновское движение");
        QTest::newRow("watersim") << QStringLiteral(WATERSIM_EXECUTABLE) << QStringLiteral("^Вода$")
                                  << QStringLiteral("Измерения — Вода");
    }
    void measureOpensTheWindowAtStart()
    {
        QFETCH(QString, executable);
        QFETCH(QString, mainTitle);
        QFETCH(QString, measurementsTitle);
        QProcess program;
        program.start(executable, {QStringLiteral("--measure")});
        QVERIFY2(program.waitForStarted(Patience), qPrintable(program.errorString()));
        X_VERIFY(FindWindow(program.processId(), measurementsTitle));
        const XAnswer main = FindWindow(program.processId(), mainTitle);
        X_VERIFY(main);
        // Closing the main window ends the program, measurements and all.
        X_VERIFY(RequestClose(main.output.toULong()));
        X_VERIFY(AwaitCleanExit(program));
    }
};

int main(int argc, char *argv[]) { return RunOnVirtualDisplay<brownsim::Application, MeasurementsOnX11>(argc, argv); }

#include "measurements_x11_test.moc"
