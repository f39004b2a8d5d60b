#pragma once

#include "brownsim/measurements.h"
#include "brownsim/particletable.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct CsvHeaderField;

namespace brownsim {

/// The CSV of a run's measurements, the same bytes whether the measurements
/// window saves it or a run without a window writes it: composed from the
/// series, the table it was measured on and the run's seed.
class CsvReport
{
public:
    /// A report of series, measured on table, of a run scattered from seed (none: unknown).
    CsvReport(const ParticleTable &table, const Measurements &series, std::optional<std::uint32_t> seed);

    /// A header block of the settings and the figures derived (CsvHeader()),
    /// then the series under a header line naming the columns and units, one
    /// line per pass; then the histograms of the displacements in x and in y,
    /// each after an empty line under its own header, one line per bin
    /// (whole pixels from low to high, both included).
    QString Csv() const;

private:
    std::vector<CsvHeaderField> headerFields() const;

    const ParticleTable &m_table;
    const Measurements &m_series;
    std::optional<std::uint32_t> m_seed;
};

} // namespace brownsim
