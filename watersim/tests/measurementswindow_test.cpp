#include "watersim/application.h"
#include "watersim/measurementswindow.h"
#include "watersim/unit1.h"
#include "common/plotwidget.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using watersim::MeasurementsWindow;
using watersim::TForm1;

namespace {

bool sameField(const watersim::ParticleField &a, const watersim::ParticleField &b)
{
    if (a.N != b.N)
        return false;
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int i = 1; i <= a.N; ++i) {
        if (!same(a.X[i], b.X[i]) || !same(a.Y[i], b.Y[i]) || !same(a.VX[i], b.VX[i]) || !same(a.VY[i], b.VY[i])
            || !same(a.AX[i], b.AX[i]) || !same(a.AY[i], b.AY[i]))
            return false;
    }
    return true;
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
        QTest::keyClick(form->Edit1, Qt::Key_M, Qt::ControlModifier);
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Измерения — Вода"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("1")); // the box took no key
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
    }

    void ticksFeedThePlotsAndStopFreezesThem()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit1->setText(QStringLiteral("300"));
        form->Button1Click();
        QCOMPARE(window->Series().Energy(), std::vector<double>{0}); // seeded at rest
        for (int tick = 0; tick < 20; ++tick)
            form->Timer1Timer();
        QCOMPARE(window->Series().Ticks(), 20);
        QCOMPARE(window->Series().Energy().back(), watersim::KineticEnergy(*form));

        form->Button1Click(); // stop: every plot shows the last tick
        QVERIFY(!window->Series().Recording());
        const Curve &total = window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve);
        QCOMPARE(total.points.back(), QPointF(20, window->Series().Energy().back()));
        // The speed histogram's outline: two corners a bin and one at each end.
        const Curve &speeds = window->SpeedPlot->CurveAt(MeasurementsWindow::SpeedCurve);
        QCOMPARE(speeds.points.size(), 2 * qsizetype(watersim::Speeds(*form).Counts.size()) + 2);
        QVERIFY(window->SpeedPlot->XAxis().log);
        QCOMPARE(shownPairs(*window), pairsOf(*form));
        const int refreshes = window->Refreshes();
        QCOMPARE(window->Series().Ticks(), 20);

        // A new start begins a new series.
        form->Edit1->setText(QStringLiteral("50"));
        form->Button1Click();
        QCOMPARE(window->Series().Ticks(), 0);
        QCOMPARE(window->Series().Count(), 50);
        QVERIFY(window->Refreshes() > refreshes);
        form->Button1Click();
    }

    void eachTickRedrawsHalfThePlotsNoneMoreThanATickBehind()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        PaintCounter painted;
        for (PlotWidget *plot : {window->EnergyPlot, window->SpeedPlot, window->StructurePlot})
            plot->installEventFilter(&painted);
        window->LogScale->setChecked(false); // every tick plotted, the first at rest too
        form->Edit1->setText(QStringLiteral("300"));
        form->Button1Click();
        QCoreApplication::processEvents();
        auto before = std::make_unique<watersim::ParticleField>(*form);
        for (int tick = 1; tick <= 12; ++tick) {
            painted.plots.clear();
            form->Timer1Timer();
            QCoreApplication::processEvents();
            // The energy, or the speeds and g(r): never all three in one tick.
            const auto energy = QSet<QObject *>{window->EnergyPlot};
            const auto others = QSet<QObject *>{window->SpeedPlot, window->StructurePlot};
            QVERIFY2(painted.plots == energy || painted.plots == others, qPrintable(QString::number(tick)));
            const double shownTick = window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve).points.back().x();
            QVERIFY(shownTick == tick || shownTick == tick - 1);
            const QList<double> pairs = shownPairs(*window);
            QVERIFY(pairs == pairsOf(*form) || pairs == pairsOf(*before));
            *before = *form;
        }
        form->Button1Click(); // stop: the last tick, everywhere
        QCOMPARE(window->EnergyPlot->CurveAt(MeasurementsWindow::TotalEnergyCurve).points.back().x(), 12.0);
        QCOMPARE(shownPairs(*window), pairsOf(*form));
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
        // The text still has the row's width beside the check box, as the window grows.
        const int width = window->EnergyLabel->width();
        window->resize(window->width() + 200, window->height());
        QTRY_COMPARE(window->EnergyLabel->width(), width + 200);
        QCOMPARE(window->EnergyLabel->mapTo(window, QPoint(0, 0)).x(),
                 window->LogScale->mapTo(window, QPoint(window->LogScale->width(), 0)).x() + 6);
        form->Button1Click();
    }

    void openedDuringARunMeasuresFromTheNextTick()
    {
        form->Edit1->setText(QStringLiteral("40"));
        form->Button1Click();
        form->Timer1Timer();
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Timer1Timer();
        form->Timer1Timer();
        QVERIFY(window->Series().Recording());
        QCOMPARE(window->Series().Ticks(), 1);
        QCOMPARE(window->Series().Count(), 40);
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
        const QStringList sections = window->Csv().split(QStringLiteral("\n\n"));
        QCOMPARE(sections.size(), 3);
        const QStringList lines = sections[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.front(), QStringLiteral("tick,kinetic_energy_px2_per_tick2,mean_kinetic_energy_px2_per_tick2"));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[1], QStringLiteral("0,0,0"));
        const QStringList last = lines.back().split(QLatin1Char(','));
        QCOMPARE(last[0], QStringLiteral("5"));
        QVERIFY(std::abs(last[1].toDouble() / watersim::KineticEnergy(*form) - 1) < 1e-9);
        QVERIFY(std::abs(last[2].toDouble() * 100 / last[1].toDouble() - 1) < 1e-9);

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
        const watersim::SpeedHistogram h = watersim::Speeds(*form);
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
        QCOMPARE(QString::fromUtf8(saved.readAll()), window->Csv());
        QTest::mouseClick(window->CopyButton, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), window->Csv());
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
        form->SeedParticles(1000, a);
        plain.SeedParticles(1000, b);
        form->Measurements()->RunStarted(form->PaintBox1->width(), form->PaintBox1->height());
        for (int tick = 0; tick < 300; ++tick) {
            form->Timer1Timer();
            plain.Timer1Timer();
        }
        QCOMPARE(form->Measurements()->Series().Ticks(), 300);
        QVERIFY(sameField(*form, plain));
        QCOMPARE(form->PaintBox1->grab().toImage(), plain.PaintBox1->grab().toImage());
        form->Button1Click();
        plain.Button1Click();
    }

private:
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    watersim::Application app(argc, argv);
    WatersimMeasurementsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "measurementswindow_test.moc"
