#include "brownsim/measurementswindow.h"

#include "brownsim/tracermap.h"
#include "common/plotting.h"
#include "common/plotwidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brownsim {

namespace {

// A line is drawn up to this many times the largest measured value, so that
// a steep reference line does not flatten the measurements.
constexpr double LineHeadroom = 2;

QString number(double value, int digits = 3) { return QString::number(value, 'g', digits); }

} // namespace

MeasurementsWindow::MeasurementsWindow(const ParticleTable &table, QWidget *parent)
    : MeasurementsWindowBase(parent),
      m_table(table)
{
    setWindowTitle(QStringLiteral("Измерения — Броуновское движение"));
    setObjectName(QStringLiteral("MeasurementsWindow"));

    MsdPlot = new PlotWidget(QStringLiteral("Средний квадрат смещения"), this);
    MsdPlot->AddCurve(QStringLiteral("⟨Δr²⟩"), QColor(30, 110, 200));
    MsdPlot->AddCurve(QStringLiteral("⟨v²⟩t²"), QColor(200, 120, 0), true);
    MsdPlot->AddCurve(QStringLiteral("4Dt"), QColor(0, 140, 0), true);

    HistogramPlot = new PlotWidget(QStringLiteral("Распределение смещений"), this);
    HistogramPlot->AddCurve(QStringLiteral("x − x₀"), QColor(30, 110, 200));
    HistogramPlot->AddCurve(QStringLiteral("y − y₀"), QColor(150, 60, 170));
    HistogramPlot->AddCurve(QStringLiteral("Гаусс, дисперсия 2Dt"), QColor(0, 140, 0));

    ExchangePlot = new PlotWidget(QStringLiteral("Обмены шагами"), this);
    ExchangePlot->AddCurve(QStringLiteral("обмены"), QColor(30, 110, 200));
    ExchangePlot->SetLegendVisible(false);

    Map = new TracerMap(this);
    LogAxes = new QCheckBox(QStringLiteral("Логарифмические оси"), this);
    DiffusionLabel = new QLabel(this);
    ExchangeLabel = new QLabel(this);

    auto *msdBox = new QVBoxLayout;
    msdBox->addWidget(MsdPlot, 1);
    auto *msdControls = new QHBoxLayout;
    msdControls->addWidget(LogAxes);
    msdControls->addWidget(DiffusionLabel, 1);
    msdBox->addLayout(msdControls);

    auto *mapBox = new QVBoxLayout;
    auto *mapTitle = new QLabel(QStringLiteral("Путь меченой частицы"), this);
    mapTitle->setAlignment(Qt::AlignHCenter);
    mapBox->addWidget(mapTitle);
    mapBox->addWidget(Map, 1);

    auto *exchangeBox = new QVBoxLayout;
    exchangeBox->addWidget(ExchangePlot, 1);
    exchangeBox->addWidget(ExchangeLabel);

    LayOut({msdBox, mapBox, HistogramPlot, exchangeBox}, QStringLiteral("brownsim-measurements.csv"));
    resize(1000, 720);

    connect(LogAxes, &QCheckBox::toggled, this, &MeasurementsWindow::Refresh);
    connect(Map, &TracerMap::particlePicked, this, [this](int i) {
        m_series.SetTracer(m_table, i);
        Refresh();
    });
    Refresh();
}

void MeasurementsWindow::RunStarted(int width, int height)
{
    m_width = width;
    m_height = height;
    m_startPending = false;
    m_series.Start(m_table);
    Refresh();
}

void MeasurementsWindow::StartAtNextPass(int width, int height)
{
    m_width = width;
    m_height = height;
    m_startPending = true;
}

void MeasurementsWindow::PassDone()
{
    if (m_startPending) {
        RunStarted(m_width, m_height);
        return;
    }
    if (!m_series.Recording())
        return;
    m_series.PassDone(m_table);
    if (!m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= RefreshIntervalMs)
        Refresh();
}

void MeasurementsWindow::RunEnded()
{
    m_startPending = false;
    if (!m_series.Recording())
        return;
    m_series.Stop();
    Refresh();
}

void MeasurementsWindow::Refresh()
{
    m_sinceRefresh.start();
    ++m_refreshes;
    const DiffusionFit fit = m_series.FitDiffusion();
    refreshMsd(fit);
    refreshHistogram(fit);
    refreshExchanges();
    Map->Show(m_table, m_series.Count(), m_width, m_height, m_series.Tracer(), m_series.TracerPath());
}

void MeasurementsWindow::refreshMsd(const DiffusionFit &fit)
{
    const bool log = LogAxes->isChecked();
    const std::vector<double> &msd = m_series.Msd();
    const int passes = m_series.Passes();
    const double v2 = m_series.MeanSquaredStep();
    double top = 0;
    for (double m : msd)
        top = std::max(top, m);
    const double ceiling = LineHeadroom * std::max(top, 1.0);

    QList<QPointF> measured, ballistic, diffusive;
    for (int t : PlottedIndices(passes)) {
        if (log && t == 0)
            continue;
        const double m = msd[static_cast<std::size_t>(t)];
        if (!log || m > 0)
            measured.append({double(t), m});
        if (v2 * t * t <= ceiling)
            ballistic.append({double(t), v2 * t * t});
        const double line = 4 * fit.D * t;
        if (fit.Valid && line <= ceiling && (!log || line > 0))
            diffusive.append({double(t), line});
    }
    MsdPlot->SetPoints(MsdCurve, measured);
    MsdPlot->SetPoints(BallisticCurve, ballistic);
    MsdPlot->SetPoints(DiffusiveCurve, diffusive);

    const QString xTitle = QStringLiteral("t, проходы");
    const QString yTitle = QStringLiteral("⟨Δr²⟩, px²");
    if (log) {
        const auto [ylow, yhigh] = RangeOf(measured, true, true, 1, 100);
        MsdPlot->SetAxes({xTitle, true, 1, std::max(2.0, double(passes))}, {yTitle, true, ylow, yhigh});
    } else {
        MsdPlot->SetAxes({xTitle, false, 0, std::max(1.0, double(passes))},
                         {yTitle, false, 0, std::max(1.0, top * 1.05)});
    }
    DiffusionLabel->setText(fit.Valid ? QStringLiteral("D = %1 px²/проход (подгонка по проходам %2–%3)")
                                            .arg(number(fit.D))
                                            .arg(fit.First)
                                            .arg(fit.Last)
                                      : QStringLiteral("D: диффузионный участок ещё не виден"));
}

void MeasurementsWindow::refreshHistogram(const DiffusionFit &fit)
{
    const DisplacementHistogram x = m_series.Displacements(m_table, true);
    const DisplacementHistogram y = m_series.Displacements(m_table, false);
    // Both share one range: the wider of the two.
    const DisplacementHistogram &wide = x.Width >= y.Width ? x : y;
    const auto stepsOf = [&](const DisplacementHistogram &h) {
        std::vector<double> edges, counts;
        for (std::size_t k = 0; k <= h.Counts.size(); ++k)
            edges.push_back(h.Low - 0.5 + double(k) * h.Width);
        for (int c : h.Counts)
            counts.push_back(c);
        return Steps(edges, counts);
    };
    const QList<QPointF> xs = stepsOf(x);
    const QList<QPointF> ys = stepsOf(y);
    HistogramPlot->SetPoints(HistogramXCurve, xs);
    HistogramPlot->SetPoints(HistogramYCurve, ys);

    // The Gaussian of variance 2Dt, scaled to counts in bins of the x histogram's width.
    const int t = m_series.Passes();
    const double D = fit.Valid ? fit.D : t > 0 ? m_series.Msd().back() / (4.0 * t) : 0;
    QList<QPointF> gaussian;
    const double low = wide.Low - 0.5;
    const double high = low + double(wide.Width) * double(wide.Counts.size());
    if (D > 0 && t > 0) {
        const double variance = 2 * D * t;
        const double scale = m_series.Count() * x.Width / std::sqrt(2 * std::numbers::pi * variance);
        for (int k = 0; k <= 200; ++k) {
            const double d = low + (high - low) * k / 200;
            gaussian.append({d, scale * std::exp(-d * d / (2 * variance))});
        }
    }
    HistogramPlot->SetPoints(GaussianCurve, gaussian);
    double top = 1;
    for (const QList<QPointF> *points : {&xs, &ys, static_cast<const QList<QPointF> *>(&gaussian)})
        for (const QPointF &p : *points)
            top = std::max(top, p.y());
    HistogramPlot->SetAxes({QStringLiteral("смещение к проходу %1, px").arg(t), false, low, high},
                           {QStringLiteral("частиц в интервале"), false, 0, top * 1.05});
}

void MeasurementsWindow::refreshExchanges()
{
    const std::vector<std::int64_t> &exchanges = m_series.ExchangesPerPass();
    QList<QPointF> points;
    double top = 1;
    const int passes = m_series.Passes();
    if (passes > 0) {
        for (int t : PlottedIndices(passes - 1)) {
            const double e = double(exchanges[static_cast<std::size_t>(t)]);
            points.append({double(t + 1), e});
            top = std::max(top, e);
        }
    }
    ExchangePlot->SetPoints(ExchangeCurve, points);
    ExchangePlot->SetAxes({QStringLiteral("t, проходы"), false, 0, std::max(1.0, double(passes))},
                          {QStringLiteral("обменов за проход"), false, 0, top * 1.1});
    const std::int64_t last = exchanges.empty() ? 0 : exchanges.back();
    ExchangeLabel->setText(QStringLiteral("Обменов за последний проход: %1; средняя длина свободного пробега: %2 px")
                               .arg(last)
                               .arg(m_series.Exchanges() > 0 ? number(m_series.MeanFreePath()) : QStringLiteral("—")));
}

QString MeasurementsWindow::Csv() const
{
    QString csv = QStringLiteral("pass,msd_px2,ballistic_px2,diffusive_px2,exchanges,tracer,tracer_x_px,tracer_y_px\n");
    const DiffusionFit fit = m_series.FitDiffusion();
    const std::vector<double> &msd = m_series.Msd();
    const double v2 = m_series.MeanSquaredStep();
    const int since = m_series.TracerSince();
    const auto &path = m_series.TracerPath();
    for (int t = 0; t <= m_series.Passes(); ++t) {
        QStringList row{
            QString::number(t), QString::number(msd[static_cast<std::size_t>(t)], 'g', 10),
            QString::number(v2 * t * t, 'g', 10), fit.Valid ? QString::number(4 * fit.D * t, 'g', 10) : QString(),
            t > 0 ? QString::number(m_series.ExchangesPerPass()[static_cast<std::size_t>(t - 1)]) : QString()};
        const int k = t - since;
        if (m_series.Tracer() > 0 && k >= 0 && k < static_cast<int>(path.size())) {
            row << QString::number(m_series.Tracer()) << QString::number(path[static_cast<std::size_t>(k)].X)
                << QString::number(path[static_cast<std::size_t>(k)].Y);
        } else {
            row << QString() << QString() << QString();
        }
        csv += row.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    // The displacement histograms shown, of the particles now, each a
    // section after an empty line under a header of its own.
    for (const bool alongX : {true, false}) {
        const DisplacementHistogram h = m_series.Displacements(m_table, alongX);
        csv += alongX ? QStringLiteral("\ndx_low_px,dx_high_px,particles\n")
                      : QStringLiteral("\ndy_low_px,dy_high_px,particles\n");
        for (std::size_t k = 0; k < h.Counts.size(); ++k) {
            const int low = h.Low + static_cast<int>(k) * h.Width;
            csv += QStringLiteral("%1,%2,%3\n").arg(low).arg(low + h.Width - 1).arg(h.Counts[k]);
        }
    }
    return csv;
}

} // namespace brownsim
