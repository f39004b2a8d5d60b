#pragma once

#include "watersim/formarea.h"
#include "watersim/measurements.h"
#include "common/csvexport.h"
#include "common/measurementswindowbase.h"

#include <QWidget>

#include <vector>

class PlotWidget;
class QCheckBox;
class QGridLayout;
class QLabel;
class SteadyLabel;
class QPushButton;
class TrajectoryRecorder;

namespace watersim {

/// The measurements window: the kinetic, potential and total energy against
/// the tick with kT and the wall pressure, the speed histogram with the
/// Maxwell–Boltzmann fractions for the same kT, and g(r) of the current
/// frame. The main window feeds it every tick while it is shown; it reads
/// the field and the run's clock and never changes them. Its "Пауза" asks
/// the main window to let its ticks advance nothing, and "Шаг" for one tick.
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

    /// Whether the run is paused: the main window's ticks then advance nothing.
    bool Paused() const { return m_paused; }
    /// Pauses (true) or continues (false) a run; does nothing without one.
    void SetPaused(bool paused);
    /// Pauses the run and asks for exactly one tick of it (stepRequested); does nothing without a run.
    void StepOnce();

    /// What is shown, as CSV (CsvReport::Csv()).
    QString Csv() const override;

    /// The energy label's whole text; the label shows as much as its width holds.
    QString EnergyText() const { return m_energyText; }
    /// The text of the line under g(r): kT, the mean kinetic energy per
    /// particle, and the wall pressure with the ticks it is averaged over.
    QString StateText() const { return m_stateText; }

    QPushButton *PauseButton = nullptr; ///< "Пауза" / "Продолжить" (Space), enabled while a run feeds the window
    QPushButton *StepButton;            ///< "Шаг" (→): one tick, then paused
    QCheckBox *LogScale = nullptr; ///< logarithmic energy axis (the default)
    SteadyLabel *EnergyLabel;      ///< the start, the tick, the energies now and kT
    SteadyLabel *StateLabel;       ///< kT and the wall pressure, averaged over the last ticks, and how many
    PlotWidget *EnergyPlot;        ///< lines TotalEnergyCurve, MeanEnergyCurve, PotentialCurve, SumCurve
    PlotWidget *SpeedPlot;         ///< lines SpeedCurve, MaxwellCurve
    PlotWidget *StructurePlot;     ///< line PairCurve
    TrajectoryRecorder *Trajectory; ///< "Сохранить траекторию…": the run's particles every K ticks
    enum {
        TotalEnergyCurve = 0, ///< the kinetic energy of all particles
        MeanEnergyCurve = 1,  ///< the kinetic energy per particle, kT
        PotentialCurve = 2,   ///< the potential energy of the force law
        SumCurve = 3          ///< kinetic plus potential
    };
    enum {
        SpeedCurve = 0,
        MaxwellCurve = 1
    };
    enum {
        PairCurve = 0
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /// "Шаг" asks the main window for one tick while its run is paused.
    void stepRequested();

private:
    void refreshEnergy();
    void refreshSpeeds();
    void refreshStructure();
    void shown();
    void setRunning(bool running);
    bool placeBench(); // true when it moved the check box
    void widenPauseButton();

    const ParticleField &m_field;
    const RunClock &m_clock;
    Measurements m_series;
    QString m_energyText;
    QString m_stateText;
    bool m_running = false; // a run feeds the window its ticks
    bool m_paused = false;
    QGridLayout *m_bench = nullptr;
    bool m_benchInOneRow = false;
    int m_width = AreaWidth;
    int m_height = AreaHeight;
    int m_refreshes = 0;
};

} // namespace watersim
