#include "watersim/measurementswindow.h"

#include "watersim/csvreport.h"
#include "common/plotting.h"
#include "common/plotwidget.h"
#include "common/steadylabel.h"
#include "common/trajectoryrecorder.h"
#include "watersim/trajectoryframe.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace watersim {

namespace {

QString number(double value) { return QString::number(value, 'g', 3); }

} // namespace

MeasurementsWindow::MeasurementsWindow(const ParticleField &field, const RunClock &clock, QWidget *parent)
    : MeasurementsWindowBase(parent),
      m_field(field),
      m_clock(clock)
{
    setWindowTitle(QStringLiteral("Измерения — Вода"));
    setObjectName(QStringLiteral("MeasurementsWindow"));

    EnergyPlot = new PlotWidget(QStringLiteral("Кинетическая энергия"), this);
    EnergyPlot->AddCurve(QStringLiteral("полная ½ΣM v²"), QColor(30, 110, 200));
    EnergyPlot->AddCurve(QStringLiteral("на частицу"), QColor(200, 120, 0));

    SpeedPlot = new PlotWidget(QStringLiteral("Распределение скоростей"), this);
    SpeedPlot->AddCurve(QStringLiteral("доля частиц"), QColor(30, 110, 200));
    SpeedPlot->AddCurve(QStringLiteral("Максвелл — Больцман (2D)"), QColor(0, 140, 0));

    StructurePlot = new PlotWidget(QStringLiteral("Радиальная функция распределения"), this);
    StructurePlot->AddCurve(QStringLiteral("g(r)"), QColor(30, 110, 200));
    StructurePlot->SetLegendVisible(false);

    LogScale = new QCheckBox(QStringLiteral("Логарифмическая шкала"), this);
    LogScale->setChecked(true);
    // The label takes the width the plots leave it and keeps room for its
    // longest text, so that its growing text never widens the window or moves a plot.
    EnergyLabel = new SteadyLabel(
        QStringLiteral("Пуск 88888, тик 88888888: полная энергия 8.88e+888, на частицу 8.88e+888"), 1, this);

    auto *energyBox = new QVBoxLayout;
    energyBox->addWidget(EnergyPlot, 1);
    auto *energyControls = new QVBoxLayout; // the label under the box, in the panel's whole width
    energyControls->addWidget(LogScale);
    energyControls->addWidget(EnergyLabel, 1);
    Trajectory = new TrajectoryRecorder(
        QStringLiteral("тик"), QStringLiteral("watersim-trajectory.xyz"),
        [this](TrajectoryWriter &writer, const std::string &path) {
            return OpenTrajectory(writer, path, m_field, m_width, m_height, m_clock.Start);
        },
        [this](TrajectoryWriter &writer, std::int64_t tick) { WriteFrame(writer, m_field, tick); }, this);
    energyBox->addLayout(energyControls);

    LayOut({{energyBox, true}, SpeedPlot, StructurePlot, {Trajectory, true}},
           QStringLiteral("watersim-measurements.csv"));
    resize(900, 700);

    connect(LogScale, &QCheckBox::toggled, this, &MeasurementsWindow::Refresh);
    connect(this, &MeasurementsWindowBase::visibilityChanged, this, [this](bool visible) {
        if (visible)
            shown();
    });
    Refresh();
}

void MeasurementsWindow::shown()
{
    // Hidden, the window missed the ticks since: a series that no longer
    // ends where the run stands gives way to one from the field as it is.
    if (m_series.StartNumber() != m_clock.Start || m_series.LastTick() != m_clock.Tick)
        m_series.Start(m_field, m_clock);
    Refresh();
}

void MeasurementsWindow::RunStarted(int width, int height)
{
    m_width = width;
    m_height = height;
    m_series.Start(m_field, m_clock);
    Trajectory->RunStarted(m_clock.Tick);
    Refresh();
}

void MeasurementsWindow::TickDone(int width, int height)
{
    if (!m_series.Recording()) {
        RunStarted(width, height);
        return;
    }
    m_series.TickDone(m_field, m_clock);
    Trajectory->Advanced(m_clock.Tick);
    // A tick redraws half of the window, by turns: the energy with its line
    // of text, or the speeds and g(r). Each plot stays at most one tick
    // behind, and a tick's repaint, its transfer to the window system and
    // g(r) cost half as much; a stop draws them all.
    if (m_series.LastTick() % 2 == 0) {
        refreshEnergy();
    } else {
        refreshSpeeds();
        refreshStructure();
    }
}

void MeasurementsWindow::RunEnded()
{
    Trajectory->RunEnded();
    if (!m_series.Recording())
        return;
    m_series.Stop();
    Refresh();
}

void MeasurementsWindow::Refresh()
{
    ++m_refreshes;
    refreshEnergy();
    refreshSpeeds();
    refreshStructure();
}

void MeasurementsWindow::refreshEnergy()
{
    const bool log = LogScale->isChecked();
    const std::vector<double> &energy = m_series.Energy();
    const double first = double(m_series.FirstTick());
    const double last = double(m_series.LastTick());
    QList<QPointF> total, mean;
    for (int i : PlottedIndices(static_cast<int>(energy.size()) - 1)) {
        const auto entry = static_cast<std::size_t>(i);
        if (log && !(energy[entry] > 0))
            continue;
        total.append({first + i, energy[entry]});
        mean.append({first + i, m_series.MeanEnergy(entry)});
    }
    EnergyPlot->SetPoints(TotalEnergyCurve, total);
    EnergyPlot->SetPoints(MeanEnergyCurve, mean);
    const AxisSpec x{QStringLiteral("тик"), false, first, std::max(last, first + 1)};
    const QString yTitle = QStringLiteral("энергия, px²/тик²");
    if (log) {
        const auto lowest = RangeOf(mean, true, true, 1, 10).first;
        const auto highest = RangeOf(total, true, true, 1, 10).second;
        EnergyPlot->SetAxes(x, {yTitle, true, lowest, std::max(highest, lowest * 10)});
    } else {
        EnergyPlot->SetAxes(x, {yTitle, false, 0, std::max(RangeOf(total, true, false, 0, 1).second, 1.0)});
    }
    const QString now = QStringLiteral("полная энергия %1, на частицу %2")
                            .arg(number(energy.back()), number(m_series.MeanEnergy(energy.size() - 1)));
    m_energyText =
        m_series.StartNumber() > 0
            ? QStringLiteral("Пуск %1, тик %2: %3").arg(m_series.StartNumber()).arg(m_series.LastTick()).arg(now)
            : QStringLiteral("До первого пуска: %1").arg(now);
    if (EnergyLabel->text() != m_energyText)
        EnergyLabel->setText(m_energyText);
}

void MeasurementsWindow::refreshSpeeds()
{
    const SpeedHistogram h = Speeds(m_field);
    const int n = std::max(h.Total(), 1);
    const std::vector<double> shares = MaxwellBoltzmannShares(h, MeanKineticEnergy(m_field));
    std::vector<double> edges, fractions;
    QList<QPointF> maxwell;
    for (int k = 0; k <= static_cast<int>(h.Counts.size()); ++k)
        edges.push_back(h.Edge(k));
    for (std::size_t k = 0; k < h.Counts.size(); ++k) {
        fractions.push_back(double(h.Counts[k]) / n);
        if (shares[k] > 0)
            maxwell.append({h.Centre(static_cast<int>(k)), shares[k]});
    }
    // The steps start and end at 0, which a logarithmic axis cannot show: they sit just below its floor instead.
    QList<QPointF> steps = Steps(edges, fractions);
    double floor = 1e-4;
    for (double f : fractions)
        if (f > 0)
            floor = std::min(floor, f / 2);
    for (QPointF &p : steps)
        p.setY(std::max(p.y(), floor / 10));
    for (QPointF &p : maxwell)
        p.setY(std::max(p.y(), floor / 10));
    SpeedPlot->SetPoints(SpeedCurve, steps);
    SpeedPlot->SetPoints(MaxwellCurve, maxwell);
    const double low = edges.empty() ? 0.1 : edges.front();
    const double high = edges.empty() ? 10 : edges.back();
    SpeedPlot->SetAxes({QStringLiteral("|v|, px/тик"), true, low, high},
                       {QStringLiteral("доля частиц в интервале"), true, floor, 1});
    SpeedPlot->SetNote(h.AtRest > 0 ? QStringLiteral("в покое: %1").arg(h.AtRest) : QString());
}

void MeasurementsWindow::refreshStructure()
{
    const PairDistribution g = RadialDistribution(m_field, m_width, m_height);
    QList<QPointF> points;
    for (std::size_t k = 0; k < g.G.size(); ++k)
        points.append({double(k) + 0.5, g.G[k]});
    StructurePlot->SetPoints(PairCurve, points);
    // Pairs piled on one spot lie off the range, their g stated in a note
    // (to two figures, so that it seldom changes).
    const PairScale scale = ScaleOf(g);
    StructurePlot->SetAxes({QStringLiteral("r, px"), false, 0, std::max(1.0, double(g.G.size()))},
                           {QStringLiteral("g(r)"), false, 0, scale.Top});
    StructurePlot->SetNote(
        scale.SpikeAbove ? QStringLiteral("r < 1 px: g = %1").arg(QString::number(scale.Spike, 'g', 2)) : QString());
}

QString MeasurementsWindow::Csv() const { return CsvReport(m_field, m_series, m_width, m_height).Csv(); }

} // namespace watersim
