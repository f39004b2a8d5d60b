#include "watersim/measurementswindow.h"

#include "common/plotting.h"
#include "common/plotwidget.h"

#include <QCheckBox>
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

MeasurementsWindow::MeasurementsWindow(const ParticleField &field, QWidget *parent)
    : MeasurementsWindowBase(parent),
      m_field(field)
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
    EnergyLabel = new QLabel(this);

    auto *energyBox = new QVBoxLayout;
    energyBox->addWidget(EnergyPlot, 1);
    auto *energyControls = new QHBoxLayout;
    energyControls->addWidget(LogScale);
    energyControls->addWidget(Readout(EnergyLabel), 1);
    energyBox->addLayout(energyControls);

    auto *grid = new QGridLayout;
    grid->addLayout(energyBox, 0, 0, 1, 2);
    grid->addWidget(SpeedPlot, 1, 0);
    grid->addWidget(StructurePlot, 1, 1);
    LayOut(grid, QStringLiteral("watersim-measurements.csv"));
    resize(900, 700);

    connect(LogScale, &QCheckBox::toggled, this, &MeasurementsWindow::Refresh);
    Refresh();
}

void MeasurementsWindow::RunStarted(int width, int height)
{
    m_width = width;
    m_height = height;
    m_series.Start(m_field);
    Refresh();
}

void MeasurementsWindow::TickDone(int width, int height)
{
    if (!m_series.Recording()) {
        RunStarted(width, height);
        return;
    }
    m_series.TickDone(m_field);
    // A tick redraws half of the window, by turns: the energy with its line
    // of text, or the speeds and g(r). Each plot stays at most one tick
    // behind, and a tick's repaint, its transfer to the window system and
    // g(r) cost half as much; a stop draws them all.
    if (m_series.Ticks() % 2 == 0) {
        refreshEnergy();
    } else {
        refreshSpeeds();
        refreshStructure();
    }
}

void MeasurementsWindow::RunEnded()
{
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
    const double count = std::max(m_series.Count(), 1);
    QList<QPointF> total, mean;
    const int ticks = m_series.Ticks();
    for (int t : PlottedIndices(std::max(ticks, 0))) {
        const double e = energy.empty() ? 0 : energy[static_cast<std::size_t>(t)];
        if (log && !(e > 0))
            continue;
        total.append({double(t), e});
        mean.append({double(t), e / count});
    }
    EnergyPlot->SetPoints(TotalEnergyCurve, total);
    EnergyPlot->SetPoints(MeanEnergyCurve, mean);
    const QString xTitle = QStringLiteral("тик");
    const QString yTitle = QStringLiteral("энергия, px²/тик²");
    if (log) {
        const auto lowest = RangeOf(mean, true, true, 1, 10).first;
        const auto highest = RangeOf(total, true, true, 1, 10).second;
        EnergyPlot->SetAxes({xTitle, false, 0, std::max(1.0, double(ticks))},
                            {yTitle, true, lowest, std::max(highest, lowest * 10)});
    } else {
        EnergyPlot->SetAxes({xTitle, false, 0, std::max(1.0, double(ticks))},
                            {yTitle, false, 0, std::max(RangeOf(total, true, false, 0, 1).second, 1.0)});
    }
    const double now = energy.empty() ? 0 : energy.back();
    EnergyLabel->setText(QStringLiteral("Тик %1: полная энергия %2, на частицу %3")
                             .arg(std::max(ticks, 0))
                             .arg(number(now), number(now / count)));
}

void MeasurementsWindow::refreshSpeeds()
{
    const SpeedHistogram h = Speeds(m_field);
    const int n = std::max(h.Total(), 1);
    const double meanEnergy = m_field.N > 0 ? KineticEnergy(m_field) / m_field.N : 0;
    std::vector<double> edges, fractions;
    QList<QPointF> maxwell;
    for (int k = 0; k <= static_cast<int>(h.Counts.size()); ++k)
        edges.push_back(h.Edge(k));
    for (std::size_t k = 0; k < h.Counts.size(); ++k) {
        fractions.push_back(double(h.Counts[k]) / n);
        const double expected = MaxwellBoltzmannFraction(edges[k], edges[k + 1], meanEnergy);
        if (expected > 0)
            maxwell.append({std::sqrt(edges[k] * edges[k + 1]), expected});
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
    SpeedPlot->SetTitle(h.AtRest > 0 ? QStringLiteral("Распределение скоростей (в покое: %1)").arg(h.AtRest)
                                     : QStringLiteral("Распределение скоростей"));
}

void MeasurementsWindow::refreshStructure()
{
    const PairDistribution g = RadialDistribution(m_field, m_width, m_height);
    QList<QPointF> points;
    double top = 2;
    for (std::size_t k = 0; k < g.G.size(); ++k) {
        points.append({double(k) + 0.5, g.G[k]});
        top = std::max(top, g.G[k]);
    }
    StructurePlot->SetPoints(PairCurve, points);
    StructurePlot->SetAxes({QStringLiteral("r, px"), false, 0, std::max(1.0, double(g.G.size()))},
                           {QStringLiteral("g(r)"), false, 0, top * 1.05});
}

QString MeasurementsWindow::Csv() const
{
    QString csv = QStringLiteral("tick,kinetic_energy_px2_per_tick2,mean_kinetic_energy_px2_per_tick2\n");
    const double count = std::max(m_series.Count(), 1);
    const std::vector<double> &energy = m_series.Energy();
    for (int t = 0; t <= m_series.Ticks(); ++t) {
        const double e = energy[static_cast<std::size_t>(t)];
        csv += QStringLiteral("%1,%2,%3\n").arg(t).arg(e, 0, 'g', 10).arg(e / count, 0, 'g', 10);
    }
    // The histogram and g(r) shown, of the field now, each a section after
    // an empty line under a header of its own.
    const SpeedHistogram h = Speeds(m_field);
    const double meanEnergy = m_field.N > 0 ? KineticEnergy(m_field) / m_field.N : 0;
    csv += QStringLiteral("\nspeed_low_px_per_tick,speed_high_px_per_tick,particles,maxwell_boltzmann_fraction\n");
    for (int k = 0; k < static_cast<int>(h.Counts.size()); ++k) {
        csv += QStringLiteral("%1,%2,%3,%4\n")
                   .arg(h.Edge(k), 0, 'g', 10)
                   .arg(h.Edge(k + 1), 0, 'g', 10)
                   .arg(h.Counts[static_cast<std::size_t>(k)])
                   .arg(MaxwellBoltzmannFraction(h.Edge(k), h.Edge(k + 1), meanEnergy), 0, 'g', 10);
    }
    const PairDistribution g = RadialDistribution(m_field, m_width, m_height);
    csv += QStringLiteral("\nr_low_px,r_high_px,pairs,g_r\n");
    for (std::size_t k = 0; k < g.G.size(); ++k)
        csv += QStringLiteral("%1,%2,%3,%4\n").arg(k).arg(k + 1).arg(g.Pairs[k]).arg(g.G[k], 0, 'g', 10);
    return csv;
}

} // namespace watersim
