#pragma once

#include "watersim/measurements.h"
#include "watersim/particlefield.h"

#include <QString>

#include <vector>

struct CsvHeaderField;

namespace watersim {

/// The CSV of a run's measurements, the same bytes whether the measurements
/// window saves it or a run without a window writes it: composed from the
/// energy series and the field now, in an area of width x height pixels.
class CsvReport
{
public:
    /// A report of series and of field now, in a width x height area.
    CsvReport(const ParticleField &field, const Measurements &series, int width, int height);

    /// A header block (CsvHeader) with the count, the start and the figures
    /// shown; the energy series under a line naming the columns and units,
    /// one line per tick of the run; then, each after an empty line under
    /// its own header, the speed histogram with the Maxwell–Boltzmann
    /// fractions, and g(r) with its pairs, one line per bin.
    QString Csv() const;

private:
    std::vector<CsvHeaderField> headerFields() const;

    const ParticleField &m_field;
    const Measurements &m_series;
    int m_width;
    int m_height;
};

} // namespace watersim
