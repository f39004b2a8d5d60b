#include "watersim/application.h"
#include "watersim/measurementswindow.h"
#include "watersim/unit1.h"
#include "common/plotwidget.h"
#include "common/steadylabel.h"
#include "common/testsupport/window/csvtext.h"
#include "common/testsupport/window/layoutcheck.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLayout>
#include <QSet>
#include <QTemporaryDir>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using watersim::MeasurementsWindow;
using watersim::TForm1;

namespace {

bool sameField(const watersim::ParticleField &a, const watersim::ParticleField &b)
{
    // Equal counts come first, because the loop indexes both fields by a.N.
    if (a.N != b.N)
        return false;
    // Compares bytes, so 0.0 and -0.0 differ while NaNs of the same bits match.
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int i = 1; i <= a.N; ++i) {
        if (!same(a.X[i], b.X[i]) || !same(a.Y[i], b.Y[i]) || !same(a.VX[i], b.VX[i]) || !same(a.VY[i], b.VY[i])
            || !same(a.AX[i], b.AX[i]) || !same(a.AY[i], b.AY[i]))
            return false;
    }
    return true;
}

// The value of the CSV header's line "# name: value", or a null string.
QString headerValue(const QString &csv, const QString &name)
{
    const QString prefix = QStringLiteral("# %1: ").arg(name);
    for (const QString &line : csv.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('#')))
            break;
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

// The CSV's energy section, without the header block: its column line, then a line per tick.
QStringList energyLines(const QString &csv)
{
    QStringList lines;
    for (const QString &line : csv.split(QStringLiteral("\n\n")).front().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#')))
            lines.append(line);
    return lines;
}

// The g(r) a field has, and the one the window shows.
QList<double> pairsOf(const watersim::ParticleField &field)
{
    const watersim::PairDistribution g = watersim::RadialDistribution(field, 545, 512);
    return QList<double>(g.G.begin(), g.G.end());
}

QList<double> shownPairs(const MeasurementsWindow &window)
{
    QList<double> shown;
    for (const QPointF &p : window.StructurePlot->CurveAt(MeasurementsWindow::PairCurve).points)
        shown.append(p.y());
    return shown;
}

// Which of the widgets it watches were painted.
class PaintCounter : public QObject
{
public:
    QSet<QObject *> plots;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            plots.insert(watched);
        return false;
    }
};

// How often the window it watches was asked to lay itself out again.
class LayoutCounter : public QObject
{
public:
    int requests = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++requests;
        return false;
    }
};

} // namespace

class WatersimMeasurementsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    void ctrlMTogglesATitledWindowOfItsOwn()
    {
        QVERIFY(!form->Measurements());
        // Sent to the count box rather than the form, since the shortcut has to work while the box
        // is being edited.
        QTest::keyClick(form->Edit1, Qt::Key_M, Qt::ControlModifier);
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Измерения — Вода"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("1")); // the box took no key
        // The form is made active again before the second shortcut is sent to it.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
        // The second toggle hides the window without destroying it, so the pointer taken earlier
        // still serves.
        QVERIFY(!window->isVisible());
    }

    void ctrlMFromTheMeasurementsWindowHidesIt()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), form.get()); // back to the animation, where Ctrl+M opens it again
        QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window->SaveButton, Qt::Key_M, Qt::ControlModifier); // from any of its widgets
        QVERIFY(!window->isVisible());
    }

    void opensBesideTheMainWindowClearOfItsDrawing()
    {
        // 390 px free on its left, where it is designed to stand, on the 800 x 600 screen.
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect drawing(form->PaintBox1->mapToGlobal(QPoint(0, 0)), form->PaintBox1->size());
        QCOMPARE(WhereItCovers(window, drawing), QString());
        const QRect frame = window->frameGeometry();
        // Where it was left it shows again.
        window->move(frame.topLeft() + QPoint(0, 10));
        form->ToggleMeasurements();
        form->ToggleMeasurements();
        QTRY_COMPARE(window->frameGeometry().topLeft(), frame.topLeft() + QPoint(0, 10));
    }

    void nothingIsCutAtAnySize_data()
    {
        // The common sizes, but scrolled at 430 px: in one column the row of
        // "Пауза" and "Шаг" above the check box makes this window at least 424 px high.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("330 x 768") << QSize(330, 768) << true;
        QTest::newRow("317 x 700") << QSize(317, 700) << true;
        QTest::newRow("390 x 700") << QSize(390, 700) << true;
        QTest::newRow("330 x 430, scrolled") << QSize(330, 430) << true;
        QTest::newRow("1000 x 720") << QSize(1000, 720) << false;
        QTest::newRow("1920 x 1040") << QSize(1920, 1040) << false;
    }
    void nothingIsCutAtAnySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, narrow);
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        // A long run's figures.
        form->Edit1->setText(QStringLiteral("1000"));
        form->Button1Click();
        for (int tick = 0; tick < 3; ++tick)
            form->Timer1Timer();
        form->Button1Click();
        QCOMPARE(WhatIsCutAtSize(window, size, narrow), QString());
    }

    void ticksFeedThePlotsAndStopFreezesThem()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit1->setText(QStringLiteral("300"));
        form->Button1Click();
        const int start = form->Run().Start;
        QVERIFY(start > 0);
        QCOMPARE(window->Series().Energy(), std::vector<double>{0}); // seeded at rest
        for (int tick = 0; tick < 20; ++tick)
            form->Timer1Timer();
        QCOMPARE(window->Series().FirstTick(), 0);
        QCOMPARE(window->Series().LastTick(), 20);
        QVERIFY(window->EnergyText().startsWith(QStringLiteral("Пуск %1, тик 20: ").arg(start)));
        QCOMPARE(window->Series().Energy().back(), watersim::KineticEnergy(form->Field()));

        form->Button1Click(); // stop: every plot shows the last tick
        QVERIFY(!window->Series().Recording());
        const Curve &total = window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve);
        QCOMPARE(total.points.back(), QPointF(20, window->Series().Energy().back()));
        // The speed histogram's outline: two corners a bin and one at each end.
        const Curve &speeds = window->SpeedPlot->CurveAt(MeasurementsWindow::SpeedCurve);
        QCOMPARE(speeds.points.size(), 2 * qsizetype(watersim::Speeds(form->Field()).Counts.size()) + 2);
        QVERIFY(window->SpeedPlot->XAxis().log);
        QCOMPARE(window->StructurePlot->CurveAt(MeasurementsWindow::PairCurve).points.size(), 256);
        QCOMPARE(window->Series().LastTick(), 20);
        // Closed and opened again over the same frame, it keeps the series.
        const std::vector<double> frozen = window->Series().Energy();
        form->ToggleMeasurements();
        form->ToggleMeasurements();
        QVERIFY(window->isVisible());
        QCOMPARE(window->Series().Energy(), frozen);
        QCOMPARE(shownPairs(*window), pairsOf(form->Field()));
        const int refreshes = window->Refreshes();

        // A new start begins a new series, the next start of the launch.
        form->Edit1->setText(QStringLiteral("50"));
        form->Button1Click();
        QCOMPARE(window->Series().LastTick(), 0);
        QCOMPARE(window->Series().Count(), 50);
        QCOMPARE(window->Series().StartNumber(), start + 1);
        QVERIFY(window->EnergyText().startsWith(QStringLiteral("Пуск %1, тик 0: ").arg(start + 1)));
        QVERIFY(window->Refreshes() > refreshes);
        form->Button1Click();
    }

    void eachTickRedrawsHalfThePlotsNoneMoreThanATickBehind()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // In two columns, where every plot is in view: scrolled in one, g(r) may lie below it and paint nothing.
        window->resize(900, 700);
        QTRY_VERIFY(!window->Narrow());
        QCoreApplication::processEvents();
        PaintCounter painted;
        for (PlotWidget *plot : {window->EnergyPlot, window->SpeedPlot, window->StructurePlot})
            plot->installEventFilter(&painted);
        window->LogScale->setChecked(false); // every tick plotted, the first at rest too
        form->Edit1->setText(QStringLiteral("300"));
        form->Button1Click();
        QCoreApplication::processEvents();
        auto before = std::make_unique<watersim::ParticleField>(form->Field());
        for (int tick = 1; tick <= 12; ++tick) {
            painted.plots.clear();
            form->Timer1Timer();
            QCoreApplication::processEvents();
            // The energy, or the speeds and g(r): never all three in one tick.
            const auto energy = QSet<QObject *>{window->EnergyPlot};
            const auto others = QSet<QObject *>{window->SpeedPlot, window->StructurePlot};
            QVERIFY2(painted.plots == energy || painted.plots == others, qPrintable(QString::number(tick)));
            const double shownTick =
                window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve).points.back().x();
            QVERIFY(shownTick == tick || shownTick == tick - 1);
            const QList<double> pairs = shownPairs(*window);
            QVERIFY(pairs == pairsOf(form->Field()) || pairs == pairsOf(*before));
            *before = form->Field();
        }
        form->Button1Click(); // stop: the last tick, everywhere
        QCOMPARE(window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve).points.back().x(), 12.0);
        QCOMPARE(shownPairs(*window), pairsOf(form->Field()));
        const int refreshes = window->Refreshes();
        form->Button1Click(); // a start and a stop draw everything once each
        form->Button1Click();
        window->close(); // closed while stopped: nothing more is drawn
        QCOMPARE(window->Refreshes(), refreshes + 2);
    }

    void theEnergyTextChangesWithoutLayingTheWindowOut()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        form->Edit1->setText(QStringLiteral("100"));
        form->Button1Click();
        QCoreApplication::processEvents();
        LayoutCounter laidOut;
        window->installEventFilter(&laidOut);
        const QString before = window->EnergyLabel->text();
        form->Timer1Timer();
        form->Timer1Timer();
        QCoreApplication::processEvents();
        QVERIFY(window->EnergyLabel->text() != before);
        QCOMPARE(laidOut.requests, 0);
        // The text still has the panel's width under the row of buttons, as the window grows.
        const int width = window->EnergyLabel->width();
        window->resize(window->width() + 200, window->height());
        QTRY_COMPARE(window->EnergyLabel->width(), width + 200);
        QCOMPARE(window->EnergyLabel->mapTo(window, QPoint(0, 0)).x(),
                 window->PauseButton->mapTo(window, QPoint(0, 0)).x());
        form->Button1Click();
    }

    void openedDuringARunCountsTheRunsTicks()
    {
        // Opened at tick 20 of a run: the label, the plot's tick axis and
        // the CSV count from the run's start, not from the opening.
        form->Edit1->setText(QStringLiteral("40"));
        form->Button1Click();
        for (int tick = 0; tick < 20; ++tick)
            form->Timer1Timer();
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        for (int tick = 0; tick < 6; ++tick) // to an even tick, where the energy is drawn
            form->Timer1Timer();
        QVERIFY(window->Series().Recording());
        QCOMPARE(window->Series().Count(), 40);
        QCOMPARE(window->Series().FirstTick(), 20);
        QCOMPARE(window->Series().LastTick(), 26);
        QVERIFY(window->EnergyText().contains(QStringLiteral("тик 26:")));
        QCOMPARE(window->EnergyPlot->XAxis().min, 20);
        QCOMPARE(window->EnergyPlot->XAxis().max, 26);
        QCOMPARE(window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve).points.back().x(), 26);
        const QStringList lines = energyLines(window->Csv());
        QCOMPARE(lines.size(), 1 + 7);
        QVERIFY(lines[1].startsWith(QStringLiteral("20,")));
        QVERIFY(lines.back().startsWith(QStringLiteral("26,")));
        QCOMPARE(headerValue(window->Csv(), QStringLiteral("tick")), QStringLiteral("26"));

        // Closed while the run goes on and opened again: the series begins where the run is.
        form->ToggleMeasurements();
        for (int tick = 0; tick < 10; ++tick)
            form->Timer1Timer();
        form->ToggleMeasurements();
        QCOMPARE(window->Series().FirstTick(), 36);
        QCOMPARE(window->Series().Energy(), std::vector<double>{watersim::KineticEnergy(form->Field())});
        form->Timer1Timer();
        QCOMPARE(window->Series().LastTick(), 37);
        form->Button1Click();
    }

    void linearScaleToggle()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(window->EnergyPlot->YAxis().log);
        window->LogScale->setChecked(false);
        QVERIFY(!window->EnergyPlot->YAxis().log);
    }

    void csvHasAHeaderAndARowPerTick()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit1->setText(QStringLiteral("100"));
        form->Button1Click();
        for (int tick = 0; tick < 5; ++tick)
            form->Timer1Timer();
        form->Button1Click();
        const QString csv = window->Csv();

        // The header block: the program, the count, the start, and the figures shown.
        QVERIFY(csv.startsWith(QStringLiteral("# program: watersim\n")));
        QCOMPARE(headerValue(csv, QStringLiteral("particles")), QStringLiteral("100"));
        QCOMPARE(headerValue(csv, QStringLiteral("start")), QString::number(form->Run().Start));
        QCOMPARE(headerValue(csv, QStringLiteral("tick")), QStringLiteral("5"));
        QCOMPARE(headerValue(csv, QStringLiteral("area_width_px")), QString::number(form->PaintBox1->width()));
        QCOMPARE(headerValue(csv, QStringLiteral("area_height_px")), QString::number(form->PaintBox1->height()));
        const double energy = watersim::KineticEnergy(form->Field());
        QVERIFY(energy > 0);
        QVERIFY(std::abs(headerValue(csv, QStringLiteral("kinetic_energy_px2_per_tick2")).toDouble() / energy - 1)
                < 1e-9);
        QVERIFY(std::abs(headerValue(csv, QStringLiteral("mean_kinetic_energy_px2_per_tick2")).toDouble() * 100 / energy
                         - 1)
                < 1e-9);
        const watersim::SpeedHistogram shown = watersim::Speeds(form->Field());
        QCOMPARE(headerValue(csv, QStringLiteral("particles_at_rest")), QString::number(shown.AtRest));
        QCOMPARE(headerValue(csv, QStringLiteral("particles_speed_overflowed")), QString::number(shown.Unbounded));

        const QStringList sections = csv.split(QStringLiteral("\n\n"));
        QCOMPARE(sections.size(), 3);
        const QStringList lines = energyLines(csv);
        QCOMPARE(lines.front(), QStringLiteral("tick,kinetic_energy_px2_per_tick2,mean_kinetic_energy_px2_per_tick2,"
                                               "potential_energy_px2_per_tick2,total_energy_px2_per_tick2,"
                                               "wall_momentum_px_per_tick"));
        QCOMPARE(lines.size(), 7);
        const double seeded = window->Series().Potential().front();
        QVERIFY(seeded > 0);
        QCOMPARE(lines[1], QStringLiteral("0,0,0,%1,%1,0").arg(seeded, 0, 'g', 10));
        const QStringList last = lines.back().split(QLatin1Char(','));
        QCOMPARE(last.size(), 6);
        QCOMPARE(last[0], QStringLiteral("5"));
        QVERIFY(std::abs(last[1].toDouble() / watersim::KineticEnergy(form->Field()) - 1) < 1e-9);
        QVERIFY(std::abs(last[2].toDouble() * 100 / last[1].toDouble() - 1) < 1e-9);
        const double potential = watersim::PotentialEnergy(form->Field());
        QVERIFY(std::abs(last[3].toDouble() / potential - 1) < 1e-9);
        QVERIFY(std::abs(last[4].toDouble() / (energy + potential) - 1) < 1e-9);
        // The header's figures of the last tick, and the pressure of the five ticks over the 2 (545 + 512) px of wall.
        QVERIFY(std::abs(headerValue(csv, QStringLiteral("kT_px2_per_tick2")).toDouble() * 100 / energy - 1) < 1e-9);
        QVERIFY(
            std::abs(headerValue(csv, QStringLiteral("total_energy_px2_per_tick2")).toDouble() / (energy + potential)
                     - 1)
            < 1e-9);
        QCOMPARE(headerValue(csv, QStringLiteral("wall_length_px")), QStringLiteral("2114"));
        QCOMPARE(headerValue(csv, QStringLiteral("wall_pressure_ticks")), QStringLiteral("5"));
        double momentum = 0;
        for (qsizetype k = 2; k < lines.size(); ++k)
            momentum += lines[k].split(QLatin1Char(','))[5].toDouble();
        QVERIFY(std::abs(headerValue(csv, QStringLiteral("wall_pressure_px_per_tick2_per_px")).toDouble()
                         - momentum / 5 / 2114)
                <= 1e-9 * momentum);

        // The speeds shown: every moving particle in one bin, bins end to end.
        const QStringList speeds = sections[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(speeds.front(),
                 QStringLiteral("speed_low_px_per_tick,speed_high_px_per_tick,particles,maxwell_boltzmann_fraction"));
        int counted = 0;
        for (qsizetype k = 1; k < speeds.size(); ++k) {
            const QStringList row = speeds[k].split(QLatin1Char(','));
            QCOMPARE(row.size(), 4);
            counted += row[2].toInt();
            if (k > 1)
                QCOMPARE(row[0], speeds[k - 1].split(QLatin1Char(','))[1]);
        }
        const watersim::SpeedHistogram h = watersim::Speeds(form->Field());
        QCOMPARE(counted + h.AtRest + h.Unbounded, 100);
        // g(r) shown: a bin of 1 px per line up to 256 px, 4950 pairs at most.
        const QStringList pairs = sections[2].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(pairs.front(), QStringLiteral("r_low_px,r_high_px,pairs,g_r"));
        QCOMPARE(pairs.size(), 1 + 256);
        QCOMPARE(pairs[1].split(QLatin1Char(','))[0], QStringLiteral("0"));
        QCOMPARE(pairs.back().split(QLatin1Char(','))[1], QStringLiteral("256"));
        std::int64_t paired = 0;
        for (qsizetype k = 1; k < pairs.size(); ++k)
            paired += pairs[k].split(QLatin1Char(','))[2].toLongLong();
        QVERIFY(paired > 0 && paired <= 4950);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("energy.csv"));
        QVERIFY(window->SaveCsvTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(WithoutDateLine(QString::fromUtf8(saved.readAll())), WithoutDateLine(window->Csv()));
        QTest::mouseClick(window->CopyButton, Qt::LeftButton);
        QCOMPARE(WithoutDateLine(QApplication::clipboard()->text()), WithoutDateLine(window->Csv()));
    }

    void pilesOnTheWallsLeaveGOfRReadable()
    {
        // A heated field: 700 particles spread over the area, 300 piled a
        // hundred on each of three corners, whose pairs at r = 0 put g(r)
        // below 1 px above 2000. The range is the rest's; the pile's g is stated.
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> x(0, 545), y(0, 512);
        form->Field().N = 1000;
        for (int i = 1; i <= 1000; ++i) {
            const int pile = (i - 701) / 100;
            form->Field().X[i] = i <= 700 ? x(random) : pile == 1 ? 544.0f : 1.0f;
            form->Field().Y[i] = i <= 700 ? y(random) : pile == 2 ? 511.0f : 1.0f;
            form->Field().M[i] = 1;
        }
        window->RunStarted(545, 512);
        const QList<QPointF> &g = window->StructurePlot->CurveAt(MeasurementsWindow::PairCurve).points;
        const double pile = g.front().y();
        QVERIFY(pile > 2000); // drawn as it is, off the range
        double rest = 0;
        for (qsizetype k = 1; k < g.size(); ++k)
            rest = std::max(rest, g[k].y());
        QVERIFY(rest < 5);
        const AxisSpec &axis = window->StructurePlot->YAxis();
        QVERIFY(!axis.log);
        QVERIFY(axis.max >= rest);
        QVERIFY2(axis.max < 2 * rest + 1, qPrintable(QString::number(axis.max)));
        QVERIFY2(window->StructurePlot->Note().contains(QString::number(pile, 'g', 2)),
                 qPrintable(window->StructurePlot->Note()));
    }

    void growingLabelsMoveNoPlot()
    {
        // At its narrowest, the window keeps its size and its plots their
        // places while the label's text grows over a run (the tick and the
        // energies gain digits), in a projector's larger font too.
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QFont large = window->font();
        large.setPointSizeF(large.pointSizeF() * 1.5);
        for (const QFont &font : {window->font(), large}) {
            window->setFont(font);
            QCoreApplication::sendPostedEvents(); // the layout's requests for the new font
            window->layout()->activate();         // the minimum size for the font
            window->resize(1, 1);
            QTRY_VERIFY(window->size() == window->minimumSize());
            const QSize size = window->size();
            const QRect energy = window->EnergyPlot->geometry();
            const QRect speeds = window->SpeedPlot->geometry();
            const QRect structure = window->StructurePlot->geometry();
            form->Edit1->setText(QStringLiteral("1000"));
            form->Button1Click();
            const QString before = window->EnergyText();
            const QString state = window->StateText();
            for (int tick = 0; tick < 30; ++tick) {
                form->Timer1Timer();
                QCoreApplication::sendPostedEvents(); // the layout's requests
                QCOMPARE(window->size(), size);
                QCOMPARE(window->EnergyPlot->geometry(), energy);
                QCOMPARE(window->SpeedPlot->geometry(), speeds);
                QCOMPARE(window->StructurePlot->geometry(), structure);
            }
            // The tick and the kinetic energy gain digits (0 to some 1e+05), and so does kT.
            QVERIFY(window->EnergyText().size() > before.size() + 6);
            QVERIFY(window->StateText().size() > state.size() + 4);
            QVERIFY(window->EnergyLabel->width() <= window->width());
            form->Button1Click();
        }
    }

    void measuringChangesNeitherTheFieldNorTheFrame()
    {
        // Two windows started alike, one measured: after 300 ticks every
        // quantity and every pixel of the drawing are the same.
        TForm1 plain;
        plain.show();
        form->ToggleMeasurements();
        watersim::UniformSource a, b;
        form->Button1Click();
        plain.Button1Click();
        form->Field().SeedParticles(1000, a);
        plain.Field().SeedParticles(1000, b);
        form->Measurements()->RunStarted(form->PaintBox1->width(), form->PaintBox1->height());
        for (int tick = 0; tick < 300; ++tick) {
            form->Timer1Timer();
            plain.Timer1Timer();
        }
        QCOMPARE(form->Measurements()->Series().LastTick(), 300);
        QVERIFY(sameField(form->Field(), plain.Field()));
        QCOMPARE(form->PaintBox1->grab().toImage(), plain.PaintBox1->grab().toImage());
        form->Button1Click();
        plain.Button1Click();
    }

    void pausedAndSteppedRunsAsOneNeverPaused()
    {
        // Two windows started alike, one paused, ticked while paused, stepped
        // and continued: once it has advanced as many ticks as the other,
        // every bit of the field, the frame and the series are the same.
        TForm1 plain;
        plain.show();
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(!window->PauseButton->isEnabled()); // no run yet
        QVERIFY(window->PauseButton->toolTip().contains(QStringLiteral("Пробел")));
        QVERIFY(window->StepButton->toolTip().contains(QStringLiteral("→")));
        watersim::UniformSource a, b;
        form->Button1Click();
        plain.Button1Click();
        form->Field().SeedParticles(300, a);
        plain.Field().SeedParticles(300, b);
        window->RunStarted(form->PaintBox1->width(), form->PaintBox1->height());
        watersim::Measurements unpaused;
        unpaused.Start(plain.Field(), plain.Run());
        QVERIFY(window->PauseButton->isEnabled());
        constexpr int Ticks = 40;
        for (int tick = 1; tick <= Ticks; ++tick) {
            plain.Timer1Timer();
            unpaused.TickDone(plain.Field(), plain.Run());
        }

        for (int tick = 0; tick < 9; ++tick)
            form->Timer1Timer();
        QTest::mouseClick(window->PauseButton, Qt::LeftButton);
        QVERIFY(window->Paused());
        QCOMPARE(window->PauseButton->text(), QStringLiteral("Продолжить"));
        const auto still = std::make_unique<watersim::ParticleField>(form->Field());
        const QImage frame = form->PaintBox1->grab().toImage();
        for (int tick = 0; tick < 5; ++tick) // the timer goes on; nothing moves
            form->Timer1Timer();
        QVERIFY(sameField(form->Field(), *still));
        QCOMPARE(form->PaintBox1->grab().toImage(), frame);
        QCOMPARE(form->Run().Tick, 9);
        QCOMPARE(window->Series().LastTick(), 9);
        // A step by the button, two by the arrow key: a tick each, paused after.
        QTest::mouseClick(window->StepButton, Qt::LeftButton);
        QCOMPARE(form->Run().Tick, 10);
        QVERIFY(!sameField(form->Field(), *still));
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window->LogScale, Qt::Key_Right); // from any of its widgets
        QCOMPARE(form->Run().Tick, 12);
        QCOMPARE(window->Series().LastTick(), 12);
        QVERIFY(window->Paused());
        form->Timer1Timer();
        QCOMPARE(form->Run().Tick, 12);
        QTest::keyClick(window, Qt::Key_Space); // continue
        QVERIFY(!window->Paused());
        QCOMPARE(window->PauseButton->text(), QStringLiteral("Пауза"));
        while (form->Run().Tick < Ticks - 5)
            form->Timer1Timer();
        // Space pauses too, and a step while running pauses first.
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(window->Paused());
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(window->Paused());
        QTest::keyClick(window, Qt::Key_Space);
        while (form->Run().Tick < Ticks)
            form->Timer1Timer();

        QVERIFY(sameField(form->Field(), plain.Field()));
        QCOMPARE(form->PaintBox1->grab().toImage(), plain.PaintBox1->grab().toImage());
        const watersim::Measurements &series = window->Series();
        QCOMPARE(series.FirstTick(), 0);
        QCOMPARE(series.Energy(), unpaused.Energy());
        QCOMPARE(series.Potential(), unpaused.Potential());
        QCOMPARE(series.WallMomenta(), unpaused.WallMomenta());

        // Stopped while paused: the pause goes with the run, and nothing is left to step.
        QTest::keyClick(window, Qt::Key_Space);
        form->Button1Click();
        QVERIFY(!window->Paused());
        QVERIFY(!window->StepButton->isEnabled());
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!window->Paused());
        QCOMPARE(form->Run().Tick, Ticks);
        plain.Button1Click();
    }

    void closingThePausedWindowLetsTheRunGoOn()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Button1Click();
        form->Timer1Timer();
        window->SetPaused(true);
        form->Timer1Timer();
        QCOMPARE(form->Run().Tick, 1);
        form->ToggleMeasurements(); // closed: no pause it could be continued from
        QVERIFY(!window->Paused());
        form->Timer1Timer();
        QCOMPARE(form->Run().Tick, 2);
        form->ToggleMeasurements(); // opened again during the run: the next tick lets it pause
        form->Timer1Timer();
        QVERIFY(window->PauseButton->isEnabled());
        QTest::mouseClick(window->PauseButton, Qt::LeftButton);
        form->Timer1Timer();
        QCOMPARE(form->Run().Tick, 3);
        form->Button1Click();
    }

private:
    std::unique_ptr<TForm1> form;
};

// Written out because the tests need the program's own Application, which must exist before any
// widget is made. The exit code is qExec's, zero when every test passed.
int main(int argc, char *argv[])
{
    watersim::Application app(argc, argv);
    WatersimMeasurementsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "measurementswindow_test.moc"
