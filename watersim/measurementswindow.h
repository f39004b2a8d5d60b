#pragma once

#include "watersim/formarea.h"
#include "watersim/measurements.h"
#include "common/csvexport.h"
#include "common/measurementswindowbase.h"

#include <QWidget>

#include <vector>

class PlotWidget;
class QCheckBox;
class QLabel;
class SteadyLabel;
class QPushButton;
class TrajectoryRecorder;

namespace watersim {

/// The measurements window: the kinetic energy against the tick, the speed
/// histogram with the Maxwell–Boltzmann fractions for the same mean energy,
/// and g(r) of the current frame. The main window feeds it every tick while
/// it is shown; it reads the field and the run's clock and never changes them.
class MeasurementsWindow : public MeasurementsWindowBase
{
    Q_OBJECT

public:
    /// A window over field, whose run clock tells which start and tick it is at.
    MeasurementsWindow(const ParticleField &field, const RunClock &clock, QWidget *parent = nullptr);

    /// The energy series being recorded.
    const Measurements &Series() const { return m_series; }

    /// A run started: a new series from the field as it stands, in an area
    /// of width x height pixels.
    void RunStarted(int width, int height);
    /// A tick was taken: records it and redraws half of the plots, by turns
    /// (the energy at even ticks, the speeds and g(r) at odd ones), so that
    /// each is at most one tick behind. A tick outside a series (the run went
    /// on after a start that failed) begins one.
    void TickDone(int width, int height);
    /// The run stopped: every plot is drawn once more, then stays as it is until the next start.
    void RunEnded();
    /// Redraws every plot from the field and the series now.
    void Refresh();
    /// Times every plot was redrawn at once since the window was made.
    int Refreshes() const { return m_refreshes; }

    /// What is shown, as CSV (CsvReport::Csv()).
    QString Csv() const override;

    /// The energy label's whole text; the label shows as much as its width holds.
    QString EnergyText() const { return m_energyText; }

    QCheckBox *LogScale;       ///< logarithmic energy axis (the default)
    SteadyLabel *EnergyLabel;  ///< the start, the tick and the energy now, total and per particle
    PlotWidget *EnergyPlot;    ///< lines TotalEnergyCurve, MeanEnergyCurve
    PlotWidget *SpeedPlot;     ///< lines SpeedCurve, MaxwellCurve
    PlotWidget *StructurePlot; ///< line PairCurve
    TrajectoryRecorder *Trajectory; ///< "Сохранить траекторию…": the run's particles every K ticks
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

protected:
private:
    void refreshEnergy();
    void refreshSpeeds();
    void refreshStructure();
    void shown();

    const ParticleField &m_field;
    const RunClock &m_clock;
    Measurements m_series;
    QString m_energyText;
    int m_width = AreaWidth;
    int m_height = AreaHeight;
    int m_refreshes = 0;
};

} // namespace watersim
