/*
 * Turns a particle field and the measurements recorded from it into one CSV string, built front to
 * back by appending. The header figures come from the last entry of the series and from the field,
 * and the per-tick rows walk the whole series. The speed and pair tables are worked out from the
 * field during the call, so nothing is cached between calls. The field and series must therefore
 * stay unchanged while the text is composed, or its sections would describe different states.
 */
#include "watersim/csvreport.h"

#include "common/csvexport.h"

namespace watersim {

// Keeps references, not copies: field and series must outlive the report, and a later Csv() call
// sees their state at that time.
CsvReport::CsvReport(const ParticleField &field, const Measurements &series, int width, int height)
    : m_field(field),
      m_series(series),
      m_width(width),
      m_height(height)
{}

// kT repeats the mean kinetic energy because in two dimensions each particle has two degrees of
// freedom of kT/2 each.
std::vector<CsvHeaderField> CsvReport::headerFields() const
{
    // Ten significant digits, not ten decimals: 1234.56789012 becomes 1234.56789.
    const auto exact = [](double value) { return QString::number(value, 'g', 10); };
    // The series must hold at least one entry: size() is unsigned, so 0 - 1 would wrap round.
    const std::size_t last = m_series.Energy().size() - 1;
    const SpeedHistogram h = Speeds(m_field);
    // The pressure is taken per px of wall: a 400 x 300 area has 2 (400 + 300) = 1400 px.
    const WallPressureReading pressure = m_series.WallPressure(WallLength(m_width, m_height));
    return {
        {QStringLiteral("particles"), QString::number(m_series.Count())},
        {QStringLiteral("start"), QString::number(m_series.StartNumber())},
        {QStringLiteral("area_width_px"), QString::number(m_width)},
        {QStringLiteral("area_height_px"), QString::number(m_height)},
        {QStringLiteral("tick"), QString::number(m_series.LastTick())},
        {QStringLiteral("kinetic_energy_px2_per_tick2"), exact(m_series.Energy()[last])},
        {QStringLiteral("mean_kinetic_energy_px2_per_tick2"), exact(m_series.MeanEnergy(last))},
        {QStringLiteral("kT_px2_per_tick2"), exact(m_series.MeanEnergy(last))},
        {QStringLiteral("potential_energy_px2_per_tick2"), exact(m_series.Potential()[last])},
        {QStringLiteral("total_energy_px2_per_tick2"), exact(m_series.TotalEnergy(last))},
        {QStringLiteral("wall_length_px"), exact(WallLength(m_width, m_height))},
        {QStringLiteral("wall_pressure_ticks"), QString::number(pressure.Ticks)},
        {QStringLiteral("wall_pressure_px_per_tick2_per_px"), exact(pressure.Pressure)},
        {QStringLiteral("particles_at_rest"), QString::number(h.AtRest)},
        {QStringLiteral("particles_speed_overflowed"), QString::number(h.Unbounded)},
    };
}

QString CsvReport::Csv() const
{
    QString csv = CsvHeader(QStringLiteral("watersim"), headerFields());
    // The column names must keep the order of the arguments in the row loop below.
    csv += QStringLiteral("tick,kinetic_energy_px2_per_tick2,mean_kinetic_energy_px2_per_tick2,"
                          "potential_energy_px2_per_tick2,total_energy_px2_per_tick2,wall_momentum_px_per_tick\n");
    const std::vector<double> &energy = m_series.Energy();
    // Energy sets the row count, so the potential and wall momentum series need an entry for each
    // of its indices. Row i belongs to tick FirstTick() + i.
    for (std::size_t i = 0; i < energy.size(); ++i) {
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                   .arg(m_series.FirstTick() + static_cast<std::int64_t>(i))
                   .arg(energy[i], 0, 'g', 10)
                   .arg(m_series.MeanEnergy(i), 0, 'g', 10)
                   .arg(m_series.Potential()[i], 0, 'g', 10)
                   .arg(m_series.TotalEnergy(i), 0, 'g', 10)
                   .arg(m_series.WallMomenta()[i], 0, 'g', 10);
    }
    // The histogram and g(r) shown, of the field now, each a section after
    // an empty line under a header of its own.
    const SpeedHistogram h = Speeds(m_field);
    // Indexed by the histogram's bins below, so it needs one share per bin.
    const std::vector<double> shares = MaxwellBoltzmannShares(h, MeanKineticEnergy(m_field));
    csv += QStringLiteral("\nspeed_low_px_per_tick,speed_high_px_per_tick,particles,maxwell_boltzmann_fraction\n");
    for (int k = 0; k < static_cast<int>(h.Counts.size()); ++k) {
        // Bin k runs from Edge(k) to Edge(k + 1), so neighbouring rows share an edge.
        csv += QStringLiteral("%1,%2,%3,%4\n")
                   .arg(h.Edge(k), 0, 'g', 10)
                   .arg(h.Edge(k + 1), 0, 'g', 10)
                   .arg(h.Counts[static_cast<std::size_t>(k)])
                   .arg(shares[static_cast<std::size_t>(k)], 0, 'g', 10);
    }
    const PairDistribution g = RadialDistribution(m_field, m_width, m_height);
    csv += QStringLiteral("\nr_low_px,r_high_px,pairs,g_r\n");
    // Bins are 1 px wide and numbered by their lower edge: k = 3 covers 3 to 4 px.
    for (std::size_t k = 0; k < g.G.size(); ++k)
        csv += QStringLiteral("%1,%2,%3,%4\n").arg(k).arg(k + 1).arg(g.Pairs[k]).arg(g.G[k], 0, 'g', 10);
    return csv;
}

} // namespace watersim
