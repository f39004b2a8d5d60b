#include "watersim/measurementswindow.h"

#include "watersim/csvreport.h"
#include "common/plotting.h"
#include "common/plotwidget.h"
#include "common/steadylabel.h"
#include "common/trajectoryrecorder.h"
#include "watersim/trajectoryframe.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace watersim {

namespace {

// Three significant digits, with an exponent for large values: 12345 becomes 1.23e+04.
QString number(double value) { return QString::number(value, 'g', 3); }

// "тик" in the form a count of ticks takes: 1 тик, 2 тика, 5 тиков.
QString ticksWord(int n)
{
    const int lastTwo = n % 100;
    const int last = n % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("тиков");
    if (last == 1)
        return QStringLiteral("тик");
    if (last >= 2 && last <= 4)
        return QStringLiteral("тика");
    return QStringLiteral("тиков");
}

} // namespace

MeasurementsWindow::MeasurementsWindow(const ParticleField &field, const RunClock &clock, QWidget *parent)
    : MeasurementsWindowBase(parent),
      m_field(field),
      m_clock(clock)
{
    setWindowTitle(QStringLiteral("Измерения — Вода"));
    setObjectName(QStringLiteral("MeasurementsWindow"));

    EnergyPlot = new PlotWidget(QStringLiteral("Энергия"), this);
    EnergyPlot->AddCurve(QStringLiteral("кинетическая ½ΣM v²"), QColor(30, 110, 200));
    EnergyPlot->AddCurve(QStringLiteral("на частицу = kT"), QColor(200, 120, 0));
    EnergyPlot->AddCurve(QStringLiteral("потенциальная"), QColor(150, 60, 170));
    EnergyPlot->AddCurve(QStringLiteral("полная"), QColor(20, 20, 20));
    EnergyPlot->setToolTip(QStringLiteral(
        "Полная энергия не сохраняется не потому, что энергия приходит извне (стенки лишь обращают "
        "составляющую скорости), а потому, что шаг — явная схема, а сила растёт без предела при сближении "
        "частиц: тесная встреча прибавляет энергию."));

    SpeedPlot = new PlotWidget(QStringLiteral("Распределение скоростей"), this);
    SpeedPlot->AddCurve(QStringLiteral("доля частиц"), QColor(30, 110, 200));
    SpeedPlot->AddCurve(QStringLiteral("Максвелл — Больцман (2D)"), QColor(0, 140, 0));

    StructurePlot = new PlotWidget(QStringLiteral("Радиальная функция распределения"), this);
    StructurePlot->AddCurve(QStringLiteral("g(r)"), QColor(30, 110, 200));
    StructurePlot->SetLegendVisible(false);

    PauseButton = new QPushButton(QStringLiteral("Пауза"), this);
    PauseButton->installEventFilter(this); // its font, as the window zooms
    widenPauseButton();
    PauseButton->setToolTip(QStringLiteral("Остановить счёт, не прерывая пуска, и продолжить его (Пробел)"));
    StepButton = new QPushButton(QStringLiteral("Шаг"), this);
    StepButton->setToolTip(QStringLiteral("Один тик на паузе: шаг и кадр (→)"));
    setRunning(false);
    connect(PauseButton, &QPushButton::clicked, this, [this] { SetPaused(!m_paused); });
    connect(StepButton, &QPushButton::clicked, this, &MeasurementsWindow::StepOnce);
    auto *pause = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(pause, &QShortcut::activated, this, [this] { SetPaused(!m_paused); });
    auto *step = new QShortcut(QKeySequence(Qt::Key_Right), this);
    connect(step, &QShortcut::activated, this, &MeasurementsWindow::StepOnce);

    LogScale = new QCheckBox(QStringLiteral("Логарифмическая шкала"), this);
    LogScale->setChecked(true);
    // The labels take the width the plots leave them and keep room for their
    // longest texts, so that a growing text never widens the window or moves a plot.
    EnergyLabel = new SteadyLabel(
        QStringLiteral("Пуск 88888, тик 88888888: кинетическая 8.88e+888, потенциальная 8.88e+888, полная 8.88e+888"),
        1, this);
    StateLabel = new SteadyLabel(
        QStringLiteral("kT = 8.88e+888 на частицу; давление на стенки 8.88e+888 (среднее за 88 тиков)"), 1, this);
    StateLabel->setToolTip(QStringLiteral(
        "В двух измерениях средняя кинетическая энергия частицы равна kT (для него построена кривая "
        "Максвелла — Больцмана); давление — импульс, который стенки принимают от отражённых частиц за тик, "
        "на пиксель длины стенок"));

    auto *energyBox = new QVBoxLayout;
    energyBox->addWidget(EnergyPlot, 1);
    // The buttons and the check box in one row where the panel is as wide as
    // the window's two columns, in two rows where it is one column.
    m_bench = new QGridLayout;
    m_bench->addWidget(PauseButton, 0, 0);
    m_bench->addWidget(StepButton, 0, 1);
    m_bench->setColumnStretch(2, 1);
    auto *energyControls = new QVBoxLayout; // the label under the box, in the panel's whole width
    energyControls->addLayout(m_bench);
    energyControls->addWidget(EnergyLabel, 1);
    Trajectory = new TrajectoryRecorder(
        QStringLiteral("тик"), QStringLiteral("watersim-trajectory.xyz"),
        [this](TrajectoryWriter &writer, const std::string &path) {
            return OpenTrajectory(writer, path, m_field, m_width, m_height, m_clock.Start);
        },
        [this](TrajectoryWriter &writer, std::int64_t tick) { WriteFrame(writer, m_field, tick); }, this);
    energyBox->addLayout(energyControls);
    auto *structureBox = new QVBoxLayout; // g(r), with what the walls take
    structureBox->addWidget(StructurePlot, 1);
    structureBox->addWidget(StateLabel);
    // Under g(r), beside the speeds: a row of its own would push the
    // window's last row out of sight at its usual size.
    structureBox->addWidget(Trajectory);

    LayOut({{energyBox, true}, SpeedPlot, structureBox}, QStringLiteral("watersim-measurements.csv"));
    placeBench();
    resize(900, 700);

    connect(LogScale, &QCheckBox::toggled, this, &MeasurementsWindow::Refresh);
    connect(this, &MeasurementsWindowBase::visibilityChanged, this, [this](bool visible) {
        if (visible)
            shown();
    });
    Refresh();
}

bool MeasurementsWindow::placeBench()
{
    const bool oneRow = !Narrow();
    if (m_benchInOneRow == oneRow && m_bench->indexOf(LogScale) >= 0)
        return false;
    m_benchInOneRow = oneRow;
    m_bench->removeWidget(LogScale);
    // In one row the check box asks for no width of its own, which would
    // keep the window from ever becoming narrow enough for one column: two
    // columns leave it more than it needs.
    QSizePolicy policy = LogScale->sizePolicy();
    policy.setHorizontalPolicy(oneRow ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    LogScale->setSizePolicy(policy);
    if (oneRow)
        m_bench->addWidget(LogScale, 0, 2);
    else
        m_bench->addWidget(LogScale, 1, 0, 1, 3);
    return true;
}

void MeasurementsWindow::widenPauseButton()
{
    // As wide as its longer text, so that turning it over moves nothing.
    const QFontMetrics metrics(PauseButton->font());
    const int longer = std::max(metrics.horizontalAdvance(QStringLiteral("Пауза")),
                                metrics.horizontalAdvance(QStringLiteral("Продолжить")));
    PauseButton->setMinimumWidth(0);
    PauseButton->setMinimumWidth(PauseButton->sizeHint().width() - metrics.horizontalAdvance(PauseButton->text())
                                 + longer);
}

bool MeasurementsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PauseButton && event->type() == QEvent::FontChange)
        widenPauseButton();
    // The base arranges the panels in one column or two as the window resizes.
    const bool handled = MeasurementsWindowBase::eventFilter(watched, event);
    if (watched != PauseButton && Panels && Panels->widget() && m_bench && LogScale && placeBench()) {
        // Fitted to the panels as they stood before: fitted again at once,
        // not an event later with a scroll bar shown in between.
        EnergyPlot->parentWidget()->layout()->activate();
        QEvent relaid(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(Panels->widget(), &relaid);
    }
    return handled;
}

void MeasurementsWindow::shown()
{
    // Hidden, the window missed the ticks since: a series that no longer
    // ends where the run stands gives way to one from the field as it is.
    if (m_series.StartNumber() != m_clock.Start || m_series.LastTick() != m_clock.Tick)
        m_series.Start(m_field, m_clock);
    Refresh();
}

void MeasurementsWindow::setRunning(bool running)
{
    m_running = running;
    PauseButton->setEnabled(running);
    StepButton->setEnabled(running);
    if (!running)
        SetPaused(false);
}

void MeasurementsWindow::SetPaused(bool paused)
{
    m_paused = paused && m_running;
    PauseButton->setText(m_paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}

void MeasurementsWindow::StepOnce()
{
    if (!m_running)
        return;
    SetPaused(true);
    emit stepRequested();
}

void MeasurementsWindow::RunStarted(int width, int height)
{
    setRunning(true);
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
    if (!m_running) // opened during the run
        setRunning(true);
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
    setRunning(false);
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
    const std::vector<double> &potential = m_series.Potential();
    const double first = double(m_series.FirstTick());
    const double last = double(m_series.LastTick());
    QList<QPointF> total, mean, pot, sum;
    for (int i : PlottedIndices(static_cast<int>(energy.size()) - 1)) {
        const auto entry = static_cast<std::size_t>(i);
        // A logarithmic axis cannot show 0 (a field at rest, a single particle's potential).
        if (!log || energy[entry] > 0) {
            total.append({first + i, energy[entry]});
            mean.append({first + i, m_series.MeanEnergy(entry)});
        }
        if (!log || potential[entry] > 0)
            pot.append({first + i, potential[entry]});
        if (!log || m_series.TotalEnergy(entry) > 0)
            sum.append({first + i, m_series.TotalEnergy(entry)});
    }
    EnergyPlot->SetPoints(TotalEnergyCurve, total);
    EnergyPlot->SetPoints(MeanEnergyCurve, mean);
    EnergyPlot->SetPoints(PotentialCurve, pot);
    EnergyPlot->SetPoints(SumCurve, sum);
    const AxisSpec x{QStringLiteral("тик"), false, first, std::max(last, first + 1)};
    const QString yTitle = QStringLiteral("энергия, px²/тик²");
    if (log) {
        QList<QPointF> lows = mean;
        lows.append(pot);
        const auto lowest = RangeOf(lows, true, true, 1, 10).first;
        const auto highest = RangeOf(sum, true, true, 1, 10).second;
        EnergyPlot->SetAxes(x, {yTitle, true, lowest, std::max(highest, lowest * 10)});
    } else {
        EnergyPlot->SetAxes(x, {yTitle, false, 0, std::max(RangeOf(sum, true, false, 0, 1).second, 1.0)});
    }
    const std::size_t now = energy.size() - 1;
    const QString figures = QStringLiteral("кинетическая %1, потенциальная %2, полная %3")
                                .arg(number(energy[now]), number(potential[now]), number(m_series.TotalEnergy(now)));
    m_energyText =
        m_series.StartNumber() > 0
            ? QStringLiteral("Пуск %1, тик %2: %3").arg(m_series.StartNumber()).arg(m_series.LastTick()).arg(figures)
            : QStringLiteral("До первого пуска: %1").arg(figures);
    if (EnergyLabel->text() != m_energyText)
        EnergyLabel->setText(m_energyText);
    // In two dimensions the mean kinetic energy per particle is kT.
    const QString kT = QStringLiteral("kT = %1 на частицу").arg(number(m_series.MeanEnergy(now)));
    const WallPressureReading pressure = m_series.WallPressure(WallLength(m_width, m_height));
    m_stateText = pressure.Ticks > 0 ? QStringLiteral("%1; давление на стенки %2 (среднее за %3 %4)")
                                           .arg(kT, number(pressure.Pressure))
                                           .arg(pressure.Ticks)
                                           .arg(ticksWord(pressure.Ticks))
                                     : QStringLiteral("%1; давление на стенки — после первого тика").arg(kT);
    if (StateLabel->text() != m_stateText)
        StateLabel->setText(m_stateText);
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
