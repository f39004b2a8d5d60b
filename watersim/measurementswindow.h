#pragma once

#include "watersim/measurements.h"
#include "common/measurementswindowbase.h"

#include <QWidget>

class PlotWidget;
class QCheckBox;
class QLabel;
class QPushButton;

namespace watersim {

/// The measurements window: the kinetic energy against the tick, the speed
/// histogram with the Maxwell–Boltzmann fractions for the same mean energy,
/// and g(r) of the current frame. The main window feeds it every tick while
/// it is shown; it reads the field and never changes it.
class MeasurementsWindow : public MeasurementsWindowBase
{
    Q_OBJECT

public:
    explicit MeasurementsWindow(const ParticleField &field, QWidget *parent = nullptr);

    /// The energy series being recorded.
    const Measurements &Series() const { return m_series; }

    /// A run started: a new series from the field as it stands, in an area
    /// of width x height pixels.
    void RunStarted(int width, int height);
    /// A tick was taken: records it and redraws half of the plots, by turns
    /// (the energy at even ticks, the speeds and g(r) at odd ones), so that
    /// each is at most one tick behind. A tick outside a series (the window
    /// was opened during a run) begins one.
    void TickDone(int width, int height);
    /// The run stopped: every plot is drawn once more, then stays as it is until the next start.
    void RunEnded();
    /// Redraws every plot from the field and the series now.
    void Refresh();
    /// Times every plot was redrawn at once since the window was made.
    int Refreshes() const { return m_refreshes; }

    /// What is shown, as CSV: the energy series under a header line naming
    /// the columns and units, one line per tick; then, each after an empty
    /// line under its own header, the speed histogram with the
    /// Maxwell–Boltzmann fractions, and g(r) with its pairs, one line per bin.
    QString Csv() const override;

    QCheckBox *LogScale;       ///< logarithmic energy axis (the default)
    QLabel *EnergyLabel;       ///< the energy now, total and per particle
    PlotWidget *EnergyPlot;    ///< lines TotalEnergyCurve, MeanEnergyCurve
    PlotWidget *SpeedPlot;     ///< lines SpeedCurve, MaxwellCurve
    PlotWidget *StructurePlot; ///< line PairCurve
    enum {
        TotalEnergyCurve = 0,
        MeanEnergyCurve = 1
    };
    enum {
        SpeedCurve = 0,
        MaxwellCurve = 1
    };
    enum {
        PairCurve = 0
    };

private:
    void refreshEnergy();
    void refreshSpeeds();
    void refreshStructure();

    const ParticleField &m_field;
    Measurements m_series;
    int m_width = 545;
    int m_height = 512;
    int m_refreshes = 0;
};

} // namespace watersim
