/*
 * Turns one simulation's table and measurement series into the text of a CSV report. The header
 * fields, holding settings and fitted results, come first, then a column line with one row per
 * pass, and last two histogram sections for x and y. Rows are read from the series by pass number,
 * while the histograms are worked out from the table as it stands when the text is built. A value
 * that does not exist is written as a word in the header and as an empty cell in a row, so columns
 * keep their places.
 */
#include "brownsim/csvreport.h"

#include "common/csvexport.h"

#include <QStringList>

#include <cmath>

namespace brownsim {

CsvReport::CsvReport(const ParticleTable &table, const Measurements &series, std::optional<std::uint32_t> seed)
    : m_table(table),
      m_series(series),
      m_seed(seed)
{}

std::vector<CsvHeaderField> CsvReport::headerFields() const
{
    // Supplies the slope, D and its companions, and the row cells of the fitted line; the fit
    // below gives only diffusive_range_passes, which is thus reported even when the passes were
    // chosen by hand.
    const DiffusionFit fit = m_series.Fit();
    const DiffusionFit automatic = m_series.FitDiffusion();
    // A choice from pass 20 with Last at ToTheEnd reads "chosen 20-end", and one up to 80 reads
    // "chosen 20-80".
    const FitChoice &choice = m_series.Choice();
    // Ten significant digits, with a point as decimal mark in any locale, so a number cannot bring
    // a comma into the row: 1234567.891234 becomes 1234567.891.
    const auto exact = [](double value) { return QString::number(value, 'g', 10); };
    const QString none = QStringLiteral("none");
    std::vector<CsvHeaderField> fields{
        {QStringLiteral("radius_px"), QString::number(m_table.ParticleRadius)},
        {QStringLiteral("max_speed_px_per_pass"), QString::number(m_table.MaxSpeed)},
        {QStringLiteral("particles"), QString::number(m_series.Count())},
        {QStringLiteral("seed"), m_seed ? QString::number(*m_seed) : QStringLiteral("unknown")},
        {QStringLiteral("passes"), QString::number(m_series.Passes())},
        // Which passes the line and D are of: the automatic diffusive range, or the ones chosen.
        {QStringLiteral("fit_range"), choice.Automatic ? QStringLiteral("automatic")
                                      : choice.Last == FitChoice::ToTheEnd
                                          ? QStringLiteral("chosen %1-end").arg(choice.First)
                                          : QStringLiteral("chosen %1-%2").arg(choice.First).arg(choice.Last)},
        {QStringLiteral("fitted_passes"), fit.Valid ? QStringLiteral("%1-%2").arg(fit.First).arg(fit.Last) : none},
        {QStringLiteral("fitted_log_log_slope"), fit.Valid && std::isfinite(fit.Exponent) ? exact(fit.Exponent) : none},
        {QStringLiteral("diffusive_range_passes"),
         automatic.Valid ? QStringLiteral("%1-%2").arg(automatic.First).arg(automatic.Last) : none},
        {QStringLiteral("diffusion_coefficient_px2_per_pass"), fit.Valid ? exact(fit.D) : none},
        {QStringLiteral("diffusion_uncertainty_px2_per_pass"), fit.Valid ? exact(fit.Uncertainty) : none},
        {QStringLiteral("diffusion_intercept_px2"), fit.Valid ? exact(fit.Intercept) : none},
        {QStringLiteral("collisions"), QString::number(m_series.Collisions())},
        {QStringLiteral("collision_rate_per_particle_per_pass"), exact(m_series.CollisionRate())},
        {QStringLiteral("mean_free_path_px"), m_series.Collisions() > 0 ? exact(m_series.MeanFreePath()) : none},
        {QStringLiteral("step_exchanges"), QString::number(m_series.Exchanges())},
    };
    return fields;
}

QString CsvReport::Csv() const
{
    QString csv = CsvHeader(QStringLiteral("brownsim"), headerFields());
    // Each tracer's place has three columns: the particle, and x and y
    // after each pass of its path.
    QString columns = QStringLiteral("pass,msd_px2,ballistic_px2,diffusive_px2,exchanges,collisions");
    // One arg fills all three %1 markers, so k = 2 adds ",tracer2,tracer2_x_px,tracer2_y_px".
    for (int k = 1; k <= MaxTracers; ++k)
        columns += QStringLiteral(",tracer%1,tracer%1_x_px,tracer%1_y_px").arg(k);
    csv += columns + QLatin1Char('\n');
    const DiffusionFit fit = m_series.Fit();
    const std::vector<double> &msd = m_series.Msd();
    const double v2 = m_series.MeanSquaredStep();
    // Passes() + 1 rows: row 0 is the state before any pass and has no exchange or collision
    // count. The per-pass lists start at pass 1, hence row 1 reads their entry 0.
    for (int t = 0; t <= m_series.Passes(); ++t) {
        // Both ends count: a fit over 10-50 fills the cell in rows 10 and 50 and leaves it empty
        // in 9 and 51.
        const bool fitted = fit.Valid && t >= fit.First && t <= fit.Last;
        QStringList row{
            QString::number(t),
            QString::number(msd[static_cast<std::size_t>(t)], 'g', 10),
            QString::number(BallisticMsd(v2, t), 'g', 10),
            fitted ? QString::number(FittedMsd(fit, t), 'g', 10) : QString(),
            t > 0 ? QString::number(m_series.ExchangesPerPass()[static_cast<std::size_t>(t - 1)]) : QString(),
            t > 0 ? QString::number(m_series.CollisionsPerPass()[static_cast<std::size_t>(t - 1)]) : QString()};
        for (const Tracer &tracer : m_series.Tracers()) {
            // Path entry 0 belongs to pass Since: with Since 40 and three points, rows 40 to 42
            // are filled. Signed, so that earlier rows give a negative k, which is rejected before
            // the cast to an index.
            const int k = t - tracer.Since;
            if (tracer.Particle > 0 && k >= 0 && k < static_cast<int>(tracer.Path.size())) {
                const PathPoint &at = tracer.Path[static_cast<std::size_t>(k)];
                row << QString::number(tracer.Particle) << QString::number(at.X) << QString::number(at.Y);
            } else {
                // Three empty cells keep the tracers after this one under their own columns.
                row << QString() << QString() << QString();
            }
        }
        csv += row.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    // The displacement histograms shown, of the particles now, each a
    // section after an empty line under a header of its own.
    const DisplacementHistograms h = m_series.Displacements(m_table);
    for (const bool alongX : {true, false}) {
        const std::vector<int> &counts = alongX ? h.X : h.Y;
        csv += alongX ? QStringLiteral("\ndx_low_px,dx_high_px,particles\n")
                      : QStringLiteral("\ndy_low_px,dy_high_px,particles\n");
        for (std::size_t k = 0; k < counts.size(); ++k) {
            // Bins cover whole pixels with both ends included: Low -20 and Width 5 put bin 3 at -5
            // to -1. The index is widened first so that the product is formed in 64 bits.
            const std::int64_t low = h.Low + static_cast<std::int64_t>(k) * h.Width;
            csv += QStringLiteral("%1,%2,%3\n").arg(low).arg(low + h.Width - 1).arg(counts[k]);
        }
    }
    return csv;
}

} // namespace brownsim
