/*
 * Shows a run's measurements as plots, labels and a map, and lets the user choose the fitted
 * passes, pick tracers, pause and step. The simulation drives it: a run begins with RunStarted()
 * or StartAtNextPass(), TakePass() is asked before a pass, PassDone() closes it and RunEnded()
 * stops the series. The numbers live in m_series, which reads the particle table; the window adds
 * pause, step and fit-box state. Changes to the fit or the tracers end in Refresh(), which fits
 * once and hands that fit to both the displacement plot and the histogram. Redraws during a run
 * are limited in rate, so the drawn pass can lag behind the recorded one.
 */
#include "brownsim/measurementswindow.h"

#include "brownsim/csvreport.h"
#include "brownsim/tracermap.h"
#include "brownsim/trajectoryframe.h"
#include "common/csvexport.h"
#include "common/plotting.h"
#include "common/plotwidget.h"
#include "common/steadylabel.h"
#include "common/trajectoryrecorder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace brownsim {

namespace {

// A line is drawn up to this many times the largest measured value, so that
// a steep reference line does not flatten the measurements.
constexpr double LineHeadroom = 2;

QString number(double value, int digits = 3) { return QString::number(value, 'g', digits); }

// D and its uncertainty rounded alike: the uncertainty to one significant
// digit, D to the same decimal place.
std::pair<QString, QString> withUncertainty(double value, double uncertainty)
{
    // The negated comparison also catches NaN, for which every comparison is false; log10 below
    // needs a positive finite argument.
    if (!(uncertainty > 0) || !std::isfinite(uncertainty))
        return {number(value), QStringLiteral("0")};
    // The decimal place comes from the power of ten of the uncertainty: for 0.034, log10 is about
    // -1.47, floor gives -2 and so 2 decimals, and 1.2345 ± 0.034 reads 1.23 ± 0.03. From 1
    // upwards the clamp gives 0 decimals, so 12.3 is shown as 12, to the whole number.
    const int decimals = std::clamp(-static_cast<int>(std::floor(std::log10(uncertainty))), 0, 12);
    return {QString::number(value, 'f', decimals), QString::number(uncertainty, 'f', decimals)};
}

} // namespace

MeasurementsWindow::MeasurementsWindow(const ParticleTable &table, QWidget *parent)
    : MeasurementsWindowBase(parent),
      m_table(table)
{
    setWindowTitle(QStringLiteral("Измерения — Броуновское движение"));
    setObjectName(QStringLiteral("MeasurementsWindow"));

    MsdPlot = new PlotWidget(QStringLiteral("Средний квадрат смещения"), this);
    // refreshMsd() addresses these curves by MsdCurve, BallisticCurve and DiffusiveCurve, so the
    // order of the AddCurve() calls has to agree with those constants; the same goes for the two
    // plots below.
    MsdPlot->AddCurve(QStringLiteral("⟨Δr²⟩"), QColor(30, 110, 200));
    MsdPlot->AddCurve(QStringLiteral("⟨v²⟩t²"), QColor(200, 120, 0), true);
    MsdPlot->AddCurve(QStringLiteral("4Dt + b, подгонка"), QColor(0, 140, 0), true);
    // Shift+drag over the plot chooses the passes fitted, as the boxes do.
    connect(MsdPlot, &PlotWidget::RangeMarked, this, &MeasurementsWindow::SetFitRange);

    HistogramPlot = new PlotWidget(QStringLiteral("Распределение смещений"), this);
    HistogramPlot->AddCurve(QStringLiteral("x − x₀"), QColor(30, 110, 200));
    HistogramPlot->AddCurve(QStringLiteral("y − y₀"), QColor(150, 60, 170));
    HistogramPlot->AddCurve(QStringLiteral("Гаусс, дисперсия 2Dt"), QColor(0, 140, 0));

    ExchangePlot = new PlotWidget(QStringLiteral("Обмены шагами и столкновения"), this);
    ExchangePlot->AddCurve(QStringLiteral("обмены шагами"), QColor(30, 110, 200));
    ExchangePlot->AddCurve(QStringLiteral("столкновения"), QColor(200, 60, 40));

    Map = new TracerMap(this);
    LogAxes = new QCheckBox(QStringLiteral("Логарифмические оси"), this);
    // Each label keeps room for its text with the longest numbers it shows.
    DiffusionLabel = new SteadyLabel(
        QStringLiteral(
            "Не диффузия (наклон −8.88): D = 88.8888 ± 88.8888 px²/проход, проходы 888888–888888 из выбранных"),
        2, this);
    ExchangeLabel = new SteadyLabel(QStringLiteral("Обменов шагами за последний проход: 12345678 (по одному за "
                                                   "каждую близкую частицу в каждом ходе)"),
                                    2, this);
    CollisionLabel = new SteadyLabel(
        QStringLiteral("Столкновений: 0.000123 на частицу за проход; средняя длина свободного пробега: 123456 px"), 2,
        this);

    DiffusionLabel->setToolTip(QStringLiteral(
        "Наклон — показатель α в ⟨Δr²⟩ ∝ tᵅ на подогнанных проходах (наклон графика в логарифмических осях): "
        "1 при диффузии, 2 при полёте без столкновений, около 0 у стенок"));

    // The passes the line is fitted over, chosen by the learner, or the automatic range.
    FitFromBox = new QLineEdit(this);
    FitToBox = new QLineEdit(this);
    for (QLineEdit *box : {FitFromBox, FitToBox}) {
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("88888888")));
        // textEdited fires for the user's typing but not for setText() or clear(). SetFitRange()
        // and AutoFitRange() can therefore change both boxes and then call fitBoxesEdited() once,
        // without a pass through a half-changed pair.
        connect(box, &QLineEdit::textEdited, this, &MeasurementsWindow::fitBoxesEdited);
    }
    FitFromBox->setToolTip(QStringLiteral("Первый проход подгонки; пусто — с прохода 0"));
    FitToBox->setToolTip(QStringLiteral("Последний проход подгонки; пусто — до последнего пройденного"));
    AutoFitButton = new QPushButton(QStringLiteral("Авто"), this);
    AutoFitButton->setToolTip(QStringLiteral("Подгонка по диффузионному участку, найденному самой программой"));
    connect(AutoFitButton, &QPushButton::clicked, this, &MeasurementsWindow::AutoFitRange);
    auto *fitRow = new QHBoxLayout;
    auto *fromLabel = new QLabel(QStringLiteral("Подгонка: от"), this);
    auto *toLabel = new QLabel(QStringLiteral("до"), this);
    fitRow->addWidget(fromLabel);
    fitRow->addWidget(FitFromBox);
    fitRow->addWidget(toLabel);
    fitRow->addWidget(FitToBox);
    fitRow->addWidget(AutoFitButton);
    fitRow->addStretch(1);

    auto *msdBox = new QVBoxLayout;
    msdBox->addWidget(MsdPlot, 1);
    auto *msdControls = new QVBoxLayout; // the label under the box, in the panel's whole width
    msdControls->addWidget(LogAxes);
    msdControls->addLayout(fitRow);
    msdControls->addWidget(DiffusionLabel, 1);
    msdBox->addLayout(msdControls);

    // Up to five tracers, picked on the map or by number.
    TracerBox = new QLineEdit(this);
    TracerBox->setMaximumWidth(TracerBox->fontMetrics().horizontalAdvance(QStringLiteral("888888")));
    TracerBox->setToolTip(QStringLiteral("Номер частицы; Enter отмечает её или снимает метку"));
    TracerBox->setPlaceholderText(QStringLiteral("№"));
    TraceButton = new QPushButton(QStringLiteral("Отметить"), this);
    TraceButton->setToolTip(QStringLiteral("Отметить частицу с этим номером или снять с неё метку"));
    connect(TracerBox, &QLineEdit::returnPressed, this, &MeasurementsWindow::tracerBoxEntered);
    connect(TraceButton, &QPushButton::clicked, this, &MeasurementsWindow::tracerBoxEntered);
    Map->SetNote(QStringLiteral("Щелчок отмечает частицу (до 5), по меченой — снимает метку"));
    auto *mapTitle = new QLabel(QStringLiteral("Пути меченых частиц"), this);
    auto *tracerRow = new QHBoxLayout; // the title, and a number to pick
    tracerRow->addWidget(mapTitle, 1);
    tracerRow->addWidget(TracerBox);
    tracerRow->addWidget(TraceButton);

    auto *mapBox = new QVBoxLayout;
    mapBox->addLayout(tracerRow);
    mapBox->addWidget(Map, 1);

    auto *exchangeBox = new QVBoxLayout;
    exchangeBox->addWidget(ExchangePlot, 1);
    exchangeBox->addWidget(ExchangeLabel);
    exchangeBox->addWidget(CollisionLabel);

    // The seed of the run, to be given to --seed to see the run again.
    SeedLabel = new QLabel(QStringLiteral("Зерно генератора: запуска ещё не было"), this);
    CopySeedButton = new QPushButton(QStringLiteral("Копировать зерно"), this);
    // There is no seed to copy until ShowSeed() has stored one, and it enables the button then.
    CopySeedButton->setEnabled(false);
    connect(CopySeedButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(QString::number(m_seed.value_or(0))); });

    // Pause and single step, for a moment to be discussed in class; the
    // keys work wherever the focus is in this window but in a box, where
    // they are typed.
    PauseButton = new QPushButton(QStringLiteral("Пауза"), this);
    PauseButton->setToolTip(QStringLiteral("Остановить частицы и снова пустить их (Пробел)"));
    StepButton = new QPushButton(QStringLiteral("Шаг"), this);
    StepButton->setToolTip(QStringLiteral("Один проход, и снова пауза (→)"));
    connect(PauseButton, &QPushButton::clicked, this, [this] { SetPaused(!m_paused); });
    connect(StepButton, &QPushButton::clicked, this, &MeasurementsWindow::Step);
    connect(new QShortcut(QKeySequence(Qt::Key_Space), this), &QShortcut::activated, this,
            [this] { SetPaused(!m_paused); });
    // The shortcut does not depend on the step button being enabled, so Step() itself checks that
    // the run is paused.
    connect(new QShortcut(QKeySequence(Qt::Key_Right), this), &QShortcut::activated, this, &MeasurementsWindow::Step);
    auto *seedRow = new QHBoxLayout;
    seedRow->addWidget(SeedLabel, 1);
    seedRow->addWidget(CopySeedButton);
    auto *runRow = new QHBoxLayout;
    runRow->addWidget(PauseButton);
    runRow->addWidget(StepButton);
    runRow->addStretch(1);
    auto *bottom = new QVBoxLayout;
    bottom->addLayout(runRow);
    bottom->addLayout(seedRow);
    // The run's particles as a trajectory, with the settings and the seed.
    Trajectory = new TrajectoryRecorder(
        QStringLiteral("проход"), QStringLiteral("brownsim-trajectory.xyz"),
        [this](TrajectoryWriter &writer, const std::string &path) {
            // The lambda reads the members when it is called, so the size and the seed are those
            // known at that moment, not those at construction.
            return OpenTrajectory(writer, path, m_table, m_width, m_height, m_seed);
        },
        [this](TrajectoryWriter &writer, std::int64_t pass) { WriteFrame(writer, m_table, pass); }, this);

    LayOut({msdBox, mapBox, HistogramPlot, exchangeBox, {bottom, true}, {Trajectory, true}},
           QStringLiteral("brownsim-measurements.csv"));
    for (QLabel *label : {fromLabel, toLabel, mapTitle}) // short, beside the boxes they name
        label->setWordWrap(false);
    resize(1000, 760);

    connect(LogAxes, &QCheckBox::toggled, this, &MeasurementsWindow::Refresh);
    connect(Map, &TracerMap::particlePicked, this, &MeasurementsWindow::PickTracer);
    // Both calls touch widgets made above, so they come after all of them exist. With no series
    // begun there is one entry of displacement, 0 at pass 0, and the plots show empty axes.
    Refresh();
    showPauseState();
}

namespace {

// A box's text as a message quotes it: one line, a long one cut short.
QString quotedBox(const QString &text)
{
    constexpr qsizetype Longest = 16;
    QString shown = text.left(Longest);
    // Line breaks, tabs and unprintable characters pasted into a box become spaces, which keeps
    // the message on one line.
    for (QChar &c : shown)
        if (c.isSpace() || !c.isPrint())
            c = QLatin1Char(' ');
    // Both values go into a single arg() call, which substitutes them in one go: a %2 typed by the
    // user is quoted as it is and not taken for a place to fill.
    return QStringLiteral("'%1%2'").arg(shown, text.size() > Longest ? QStringLiteral("…") : QString());
}

// A pass number in a box: empty (none), a whole number from 0, or why not.
struct PassBox
{
    // At most one of the two members is set. Neither set means the box was empty, which
    // fitBoxesEdited() takes as an open end rather than as an error.
    std::optional<int> pass;
    QString error;
};
// Reads one box; name is the label quoted in the message. Blanks around the number are ignored,
// while the error quotes the text as typed.
PassBox readPassBox(const QString &name, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Checked by hand because toLongLong() would also take a sign: '+5' and '-3' are refused here,
    // and so are digits of other scripts.
    bool digits = true;
    for (const QChar c : trimmed)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const qlonglong value = digits ? trimmed.toLongLong(&ok) : 0;
    if (!digits)
        return {std::nullopt, QStringLiteral("«%1»: %2 — не номер прохода (целое от 0)").arg(name, quotedBox(text))};
    // ok is false where the number overflows 64 bits. ToTheEnd itself is refused as well, since it
    // stands for an open end; the largest pass accepted is 2147483646, which keeps the cast to int
    // below in range.
    if (!ok || value >= FitChoice::ToTheEnd)
        return {std::nullopt, QStringLiteral("«%1»: %2 — слишком большой номер прохода").arg(name, quotedBox(text))};
    return {static_cast<int>(value), QString()};
}

} // namespace

// Turns the two boxes into a FitChoice and hands it to the series if they make sense. Typing,
// dragging over the plot and the automatic button all come through here, so the boxes are the one
// source of the choice.
void MeasurementsWindow::fitBoxesEdited()
{
    const PassBox from = readPassBox(QStringLiteral("от"), FitFromBox->text());
    const PassBox to = readPassBox(QStringLiteral("до"), FitToBox->text());
    // One message is shown at a time, the first box's before the second's.
    QString error = !from.error.isEmpty() ? from.error : to.error;
    FitChoice choice;
    // With both boxes empty the choice stays as constructed, which is automatic. One filled box is
    // enough for a chosen range: the other end becomes pass 0 or the end of the run.
    if (error.isEmpty() && (from.pass || to.pass)) {
        choice.Automatic = false;
        choice.First = from.pass.value_or(0);
        choice.Last = to.pass.value_or(FitChoice::ToTheEnd);
        // Counted in 64 bits because 0 to ToTheEnd is 2147483648 passes, one more than an int
        // holds. Passes 5 to 7 are 3 and accepted, 5 to 6 are 2 and refused; a range the wrong way
        // round gives a count below the minimum and is refused by the same test.
        if (std::int64_t{choice.Last} - choice.First + 1 < diffusion::MinimumChosenPasses)
            error = QStringLiteral("От %1 до %2: нужно не меньше %3 проходов подряд")
                        .arg(choice.First)
                        .arg(choice.Last)
                        .arg(diffusion::MinimumChosenPasses);
    }
    // The fit keeps to the passes it had until the boxes hold a range again;
    // meanwhile the label says what is wrong with them.
    m_fitError = error;
    if (error.isEmpty())
        m_series.SetFitChoice(choice);
    Refresh();
}

// Takes a range in passes, its ends in either order, and writes it into the boxes as if typed, so
// that it is checked and shown like any other entry.
void MeasurementsWindow::SetFitRange(double from, double to)
{
    // NaN has to be stopped here: it would pass through round() and clamp() unchanged, and
    // converting it to an integer is undefined.
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    if (from > to)
        std::swap(from, to);
    const auto pass = [](double t) {
        // Rounds to the nearest whole pass and moves ends before the start to 0: a drag from -3.2
        // to 41.6 gives 0 and 42. The upper bound of 2e9 lies below ToTheEnd, so readPassBox()
        // accepts every number made here.
        return QString::number(static_cast<qlonglong>(std::clamp(std::round(t), 0.0, 2e9)));
    };
    FitFromBox->setText(pass(from));
    FitToBox->setText(pass(to));
    fitBoxesEdited();
}

void MeasurementsWindow::AutoFitRange()
{
    FitFromBox->clear();
    FitToBox->clear();
    fitBoxesEdited();
}

// Picking toggles: a traced particle is released, another one is traced if a place is free. The
// outcome goes to the map's note, and the map is redrawn even where nothing changed.
void MeasurementsWindow::PickTracer(int i)
{
    switch (m_series.PickTracer(m_table, i)) {
    case Measurements::Pick::Traced: Map->SetNote(QStringLiteral("Частица %1 отмечена").arg(i)); break;
    case Measurements::Pick::Released: Map->SetNote(QStringLiteral("С частицы %1 метка снята").arg(i)); break;
    case Measurements::Pick::Full:
        Map->SetNote(QStringLiteral("Уже %1 меченых частиц: щелчком по меченой снимите с неё метку").arg(MaxTracers));
        break;
    case Measurements::Pick::NoSuchParticle:
        Map->SetNote(m_series.Count() > 0
                         ? QStringLiteral("Частицы %1 нет: номера от 1 до %2").arg(i).arg(m_series.Count())
                         : QStringLiteral("Частиц ещё нет: нажмите «Запуск»"));
        break;
    }
    Refresh();
}

void MeasurementsWindow::tracerBoxEntered()
{
    const QString text = TracerBox->text().trimmed();
    bool digits = !text.isEmpty();
    for (const QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const qlonglong i = digits ? text.toLongLong(&ok) : 0;
    // Empty text, anything but digits and 64-bit overflow leave ok false. The limit is tested
    // before the number is narrowed to int. A 0, or a number above the series' count, gets past
    // this test and is answered by PickTracer() as no such particle.
    if (!ok || i > Capacity) {
        Map->SetNote(QStringLiteral("%1 — не номер частицы (целое от 1 до %2)")
                         .arg(quotedBox(TracerBox->text()))
                         .arg(std::max(m_series.Count(), 1)));
        return;
    }
    PickTracer(static_cast<int>(i));
}

void MeasurementsWindow::RunStarted(int width, int height)
{
    m_width = width;
    // Cleared before startSeries(), whose last call sets the buttons from m_paused. Steps asked
    // for in the previous run are dropped with it.
    m_height = height;
    // A new run, nested or not, starts running.
    m_paused = false;
    m_stepsAsked = 0;
    startSeries();
}

// Makes the table as it stands now pass 0 of both the series and the trajectory. Clearing the
// pending flag first keeps the next PassDone() from starting over.
void MeasurementsWindow::startSeries()
{
    m_startPending = false;
    m_series.Start(m_table, m_width, m_height);
    Trajectory->RunStarted(0);
    Refresh();
    showPauseState();
}

// Notes the new area and leaves the start to the next PassDone(), so the series begins from
// positions at the end of a pass. Unlike RunStarted(), it leaves the pause and the steps asked for
// as they are.
void MeasurementsWindow::StartAtNextPass(int width, int height)
{
    m_width = width;
    m_height = height;
    m_startPending = true;
    showPauseState();
}

// Tells the caller whether to make a pass now. While paused, each true answer uses up one
// requested step, so three presses of the step key let exactly three passes through; call it once
// per intended pass.
bool MeasurementsWindow::TakePass()
{
    if (!m_paused)
        return true;
    if (m_stepsAsked > 0) {
        --m_stepsAsked;
        return true;
    }
    // Paused between passes: the plots show the last pass, which the
    // redraws' limit may have left out.
    if (m_series.Recording() && m_drawnAtPass != m_series.Passes())
        Refresh();
    return false;
}

// A request to pause is ignored when nothing is running, while resuming is possible at any time. A
// real change drops unused steps, so they do not carry over into a later pause.
void MeasurementsWindow::SetPaused(bool paused)
{
    paused = paused && running();
    if (paused == m_paused)
        return;
    m_paused = paused;
    m_stepsAsked = 0;
    showPauseState();
}

void MeasurementsWindow::Step()
{
    // Steps add up, so quick presses are not lost while a pass is being made; TakePass() works
    // them off one by one.
    if (m_paused)
        ++m_stepsAsked;
}

void MeasurementsWindow::showPauseState()
{
    PauseButton->setText(m_paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    PauseButton->setEnabled(running());
    StepButton->setEnabled(m_paused);
}

// Called at the end of a pass. If a start is pending, this pass closes as pass 0 of the new series
// and is not added as a measurement; the following one is pass 1.
void MeasurementsWindow::PassDone()
{
    if (m_startPending) { // paused before it, the pass is a step
        startSeries();
        return;
    }
    if (!m_series.Recording())
        return;
    m_series.PassDone(m_table);
    // Comes after the series has closed the pass, since Passes() supplies the number under which
    // the trajectory gets this pass.
    Trajectory->Advanced(m_series.Passes());
    // A step, or the pass a pause waited for, is shown at once.
    if (m_paused || !m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= RefreshIntervalMs)
        Refresh();
}

void MeasurementsWindow::RunEnded()
{
    m_startPending = false;
    Trajectory->RunEnded();
    m_paused = false;
    m_stepsAsked = 0;
    // The series is stopped before the last redraw, which shows passes the redraw limit may have
    // skipped. With no series recording there is nothing new to draw.
    if (m_series.Recording()) {
        m_series.Stop();
        Refresh();
    }
    showPauseState();
}

// Redraws everything from the series' present state. The timer restarts here, so a redraw caused
// by the user also postpones the next timed one, and noting the pass lets TakePass() see whether a
// pause still needs a redraw.
void MeasurementsWindow::Refresh()
{
    m_sinceRefresh.start();
    ++m_refreshes;
    m_drawnAtPass = m_series.Passes();
    const DiffusionFit fit = m_series.Fit();
    refreshMsd(fit);
    refreshHistogram(fit);
    refreshExchanges();
    Map->Show(m_table, m_series.Count(), m_width, m_height, m_series.Tracers());
}

void MeasurementsWindow::refreshMsd(const DiffusionFit &fit)
{
    const bool log = LogAxes->isChecked();
    const std::vector<double> &msd = m_series.Msd();
    const int passes = m_series.Passes();
    const double v2 = m_series.MeanSquaredStep();
    // The largest value is taken over the whole series, not just over the plotted passes, so a
    // peak between plotted points still fits on the axis.
    double top = 0;
    for (double m : msd)
        top = std::max(top, m);
    const double ceiling = LineHeadroom * std::max(top, 1.0);

    QList<QPointF> measured, ballistic, diffusive;
    for (int t : PlottedIndices(passes)) {
        // Pass 0 has no place on a logarithmic axis; for the same reason, values not above 0 are
        // left out below.
        if (log && t == 0)
            continue;
        const double m = msd[static_cast<std::size_t>(t)];
        if (!log || m > 0)
            measured.append({double(t), m});
        const double b = BallisticMsd(v2, t);
        // With a largest measured value of 50 the ceiling is 100; a mean squared step of 4 then
        // keeps the parabola up to t = 5 (4 × 25 = 100) and drops t = 6 (144).
        if (b <= ceiling)
            ballistic.append({double(t), b});
    }
    // The fitted line as fitted, over the range it was fitted to.
    if (fit.Valid) {
        // Two points are enough for a straight line. The intercept can be negative, so on
        // logarithmic axes the line may lack its first point.
        for (const int t : {fit.First, fit.Last}) {
            const double line = FittedMsd(fit, t);
            if (!log || line > 0)
                diffusive.append({double(t), line});
        }
    }
    MsdPlot->SetPoints(MsdCurve, measured);
    MsdPlot->SetPoints(BallisticCurve, ballistic);
    MsdPlot->SetPoints(DiffusiveCurve, diffusive);
    // A chosen range is shaded where it lies; the automatic one shows by its line alone.
    if (const FitChoice &chosen = m_series.Choice(); !chosen.Automatic && fit.Valid)
        MsdPlot->SetMarkedRange(fit.First, fit.Last);
    else
        MsdPlot->ClearMarkedRange();

    const QString xTitle = QStringLiteral("t, проходы");
    const QString yTitle = QStringLiteral("⟨Δr²⟩, px²");
    if (log) {
        const auto [ylow, yhigh] = RangeOf(measured, true, true, 1, 100);
        // The axis starts at 1, so its end is held at 2 or more; a series of 0 or 1 passes would
        // otherwise give it no length.
        MsdPlot->SetAxes({xTitle, true, 1, std::max(2.0, double(passes))}, {yTitle, true, ylow, yhigh});
    } else {
        MsdPlot->SetAxes({xTitle, false, 0, std::max(1.0, double(passes))},
                         {yTitle, false, 0, std::max(1.0, top * 1.05)});
    }
    // A complaint about the boxes takes the place of the result, although the curves above still
    // show the last accepted choice.
    DiffusionLabel->setText(m_fitError.isEmpty() ? fitText(fit) : m_fitError);
}

// Words the fit for the label: first the automatic range, found or not, then a chosen one that is
// not reached yet, diffusive or not diffusive. A chosen range always names its slope, so the
// reader can judge the D beside it.
QString MeasurementsWindow::fitText(const DiffusionFit &fit) const
{
    const FitChoice &choice = m_series.Choice();
    if (choice.Automatic) {
        if (!fit.Valid)
            return QStringLiteral("D: диффузионный участок не виден");
        const auto [d, u] = withUncertainty(fit.D, fit.Uncertainty);
        return QStringLiteral("D = %1 ± %2 px²/проход (подгонка по проходам %3–%4)")
            .arg(d, u)
            .arg(fit.First)
            .arg(fit.Last);
    }
    const QString chosen = choice.Last == FitChoice::ToTheEnd
                               ? QStringLiteral("от %1").arg(choice.First)
                               : QStringLiteral("%1–%2").arg(choice.First).arg(choice.Last);
    if (!fit.Valid)
        return QStringLiteral("Проходы %1 ещё не пройдены: пройдено %2").arg(chosen).arg(m_series.Passes());
    // The passes fitted, and the choice where the run has not reached its end.
    QString passes = QStringLiteral("%1–%2").arg(fit.First).arg(fit.Last);
    // An open end is told apart from a fixed end still ahead: with 100–500 chosen and 300 passes
    // made, the fit covers 100–300 and the text adds that this is part of the choice.
    if (choice.Last == FitChoice::ToTheEnd)
        passes += QStringLiteral(", до последнего");
    else if (choice.Last > fit.Last)
        passes += QStringLiteral(" из выбранных");
    const auto [d, u] = withUncertainty(fit.D, fit.Uncertainty);
    // The exponent is NaN where fewer than two passes have a positive displacement to take
    // logarithms of; a dash is shown then.
    const QString slope = std::isfinite(fit.Exponent) ? number(fit.Exponent) : QStringLiteral("—");
    if (fit.Diffusive)
        return QStringLiteral("D = %1 ± %2 px²/проход (выбраны проходы %3; наклон %4)").arg(d, u, passes, slope);
    return QStringLiteral("Не диффузия (наклон %1, а не 1): D = %2 ± %3 px²/проход, проходы %4")
        .arg(slope, d, u, passes);
}

void MeasurementsWindow::refreshHistogram(const DiffusionFit &fit)
{
    const DisplacementHistograms h = m_series.Displacements(m_table);
    std::vector<double> edges;
    // Displacements are whole pixels, so edges are moved half a pixel down to fall between them:
    // with Low = -61 and Width = 3 the first bin holds -61, -60 and -59 and is drawn from -61.5 to
    // -58.5. There is one edge more than bins, so front() and back() below have an element even
    // without bins.
    for (std::size_t k = 0; k <= h.X.size(); ++k)
        edges.push_back(double(h.Low) - 0.5 + double(k) * double(h.Width));
    const auto stepsOf = [&](const std::vector<int> &counts) {
        return Steps(edges, std::vector<double>(counts.begin(), counts.end()));
    };
    const QList<QPointF> xs = stepsOf(h.X);
    const QList<QPointF> ys = stepsOf(h.Y);
    HistogramPlot->SetPoints(HistogramXCurve, xs);
    HistogramPlot->SetPoints(HistogramYCurve, ys);

    // The Gaussian of variance 2Dt in the histograms' own bins, while the
    // displacements are diffusive and the walls do not yet bound them.
    const int t = m_series.Passes();
    const double low = edges.front();
    const double high = edges.back();
    QList<QPointF> gaussian;
    const bool holds = GaussianHolds(fit, t);
    if (holds) {
        for (int k = 0; k <= 200; ++k) {
            const double d = low + (high - low) * k / 200;
            // GaussianCount() scales the density by the particles and the bin width, so the curve
            // is in particles per bin and can be compared directly with the histograms' heights.
            gaussian.append({d, GaussianCount(fit.D, t, m_series.Count(), double(h.Width), d)});
        }
    }
    HistogramPlot->SetPoints(GaussianCurve, gaussian);
    // Where the Gaussian is not drawn, the title says why.
    HistogramPlot->SetTitle(holds || t == 0 ? QStringLiteral("Распределение смещений")
                            : !m_series.Choice().Automatic
                                ? (fit.Valid && !fit.Diffusive
                                       ? QStringLiteral("Смещения: выбранный участок не диффузионный")
                                       : QStringLiteral("Смещения: вне выбранного участка"))
                            : fit.Valid && t > fit.Last ? QStringLiteral("Смещения: их ограничивают стенки")
                                                        : QStringLiteral("Смещения: диффузионный участок не виден"));
    double top = 1;
    // The cast gives all three pointers the same type; xs and ys are const and gaussian is not,
    // and the list in braces could not be deduced from mixed types.
    for (const QList<QPointF> *points : {&xs, &ys, static_cast<const QList<QPointF> *>(&gaussian)})
        for (const QPointF &p : *points)
            top = std::max(top, p.y());
    HistogramPlot->SetAxes({QStringLiteral("смещение к проходу %1, px").arg(t), false, low, high},
                           {QStringLiteral("частиц в интервале"), false, 0, top * 1.05});
}

void MeasurementsWindow::refreshExchanges()
{
    const std::vector<std::int64_t> &exchanges = m_series.ExchangesPerPass();
    const std::vector<std::int64_t> &collisions = m_series.CollisionsPerPass();
    QList<QPointF> exchangePoints, collisionPoints;
    double top = 1;
    const int passes = m_series.Passes();
    // Without this test the last index would be -1 before the first pass. Entry t belongs to pass
    // t + 1, hence the shift in the points' positions.
    if (passes > 0) {
        for (int t : PlottedIndices(passes - 1)) {
            const double e = double(exchanges[static_cast<std::size_t>(t)]);
            const double c = double(collisions[static_cast<std::size_t>(t)]);
            exchangePoints.append({double(t + 1), e});
            collisionPoints.append({double(t + 1), c});
            top = std::max({top, e, c});
        }
    }
    ExchangePlot->SetPoints(ExchangeCurve, exchangePoints);
    ExchangePlot->SetPoints(CollisionCurve, collisionPoints);
    ExchangePlot->SetAxes({QStringLiteral("t, проходы"), false, 0, std::max(1.0, double(passes))},
                          {QStringLiteral("за проход"), false, 0, top * 1.1});
    // The count of the newest pass itself, even where that pass is not among the plotted ones; 0
    // before the first pass.
    const std::int64_t last = exchanges.empty() ? 0 : exchanges.back();
    ExchangeLabel->setText(
        QStringLiteral("Обменов шагами за последний проход: %1 (по одному за каждую близкую частицу в каждом ходе)")
            .arg(last));
    CollisionLabel->setText(
        m_series.Collisions() > 0
            ? QStringLiteral("Столкновений: %1 на частицу за проход; средняя длина свободного пробега: %2 px")
                  .arg(number(m_series.CollisionRate()), number(m_series.MeanFreePath()))
            : QStringLiteral("Столкновений пока не было"));
}

// Stores the seed for the copy button, the trajectory and the CSV; fromOption only changes the
// words that say where it came from.
void MeasurementsWindow::ShowSeed(std::uint32_t seed, bool fromOption)
{
    m_seed = seed;
    SeedLabel->setText(QStringLiteral("Зерно генератора: %1 (%2)")
                           .arg(seed)
                           .arg(fromOption ? QStringLiteral("задано --seed") : QStringLiteral("от часов")));
    CopySeedButton->setEnabled(true);
}

// The report is built afresh on each call, from the table and the series as they are at that
// moment, not from what was last drawn.
QString MeasurementsWindow::Csv() const { return CsvReport(m_table, m_series, m_seed).Csv(); }

} // namespace brownsim
