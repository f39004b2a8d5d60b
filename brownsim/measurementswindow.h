#pragma once

#include "brownsim/formarea.h"
#include "brownsim/measurements.h"
#include "common/csvexport.h"
#include "common/measurementswindowbase.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class PlotWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class SteadyLabel;
class QPushButton;
class TrajectoryRecorder;
struct CsvHeaderField;

namespace brownsim {

class TracerMap;

/// The measurements window: the mean squared displacement with its
/// ballistic line and the diffusive line fitted to it, the tracer on a map
/// of the area, the displacement histograms with their Gaussian, and the
/// exchanges and collisions. The main
/// window feeds it every pass of a run while it is shown; it reads the table
/// and never changes it.
class MeasurementsWindow : public MeasurementsWindowBase
{
    Q_OBJECT

public:
    explicit MeasurementsWindow(const ParticleTable &table, QWidget *parent = nullptr);

    /// The series being recorded.
    const Measurements &Series() const { return m_series; }

    /// A run started: a new series from the table as it stands, in an area
    /// of width x height pixels.
    void RunStarted(int width, int height);
    /// The window was shown during a run: a new series from the end of the current pass.
    void StartAtNextPass(int width, int height);
    /// A pass ended: records it and redraws the plots if they were last
    /// drawn at least RefreshIntervalMs ago.
    void PassDone();
    /// The run ended: the plots are drawn once more and then stay as they are.
    /// A pause ends with it.
    void RunEnded();

    /// Whether the run loop is to run its next pass now: always unless
    /// paused; while paused, once for each step asked for (used up here).
    bool TakePass();
    /// Pauses the run at the end of its current pass (true) or lets it go on;
    /// only during a run.
    void SetPaused(bool paused);
    /// Whether the run is paused.
    bool Paused() const { return m_paused; }
    /// While paused: one more pass, after which the run is paused again.
    void Step();
    /// Redraws every plot from the series now.
    void Refresh();
    /// Plots are redrawn at most this often during a run.
    static constexpr int RefreshIntervalMs = 100;
    /// Times the plots were redrawn since the window was made.
    int Refreshes() const { return m_refreshes; }

    /// What is shown, as CSV (CsvReport::Csv()).
    QString Csv() const override;

    /// Fits the line over the passes from..to, in either order, rounded to
    /// whole passes (as a range marked on the plot gives them), and shows
    /// them in the boxes; a value that is not a number is left out.
    void SetFitRange(double from, double to);
    /// Fits the line over the automatic diffusive range again ("Авто").
    void AutoFitRange();

    /// Particle i picked (on the map or by its number): traced from now on,
    /// or released where it is traced; what came of it is said on the map.
    void PickTracer(int i);

    /// The run's generator seed, shown with where it came from (fromOption:
    /// --seed, else the clock) and written into the CSV's header.
    void ShowSeed(std::uint32_t seed, bool fromOption);

    QCheckBox *LogAxes;          ///< log-log axes for the mean squared displacement
    SteadyLabel *DiffusionLabel; ///< D, its uncertainty and range; or why there is none (the boxes' too)
    SteadyLabel *ExchangeLabel;  ///< step exchanges in the last pass
    SteadyLabel *CollisionLabel; ///< the collision rate and the mean free path
    PlotWidget *MsdPlot;         ///< lines MsdCurve, BallisticCurve, DiffusiveCurve
    PlotWidget *HistogramPlot;   ///< lines HistogramXCurve, HistogramYCurve, GaussianCurve
    PlotWidget *ExchangePlot;    ///< lines ExchangeCurve, CollisionCurve
    TracerMap *Map;
    QLabel *SeedLabel;           ///< the seed of the last Start and where it came from
    QPushButton *CopySeedButton; ///< puts the seed, in decimal, on the clipboard
    TrajectoryRecorder *Trajectory; ///< "Сохранить траекторию…": the run's particles every K passes
    QLineEdit *FitFromBox;       ///< "от": the first pass fitted over (empty: from 0)
    QLineEdit *FitToBox;         ///< "до": the last pass fitted over (empty: up to the last recorded)
    QPushButton *AutoFitButton;  ///< "Авто": the automatic range, both boxes emptied
    QLineEdit *TracerBox;        ///< a particle's number, to trace it or release it (Enter or TraceButton)
    QPushButton *TraceButton;    ///< "Отметить": picks the particle in TracerBox
    QPushButton *PauseButton;    ///< "Пауза" / "Продолжить" (Space)
    QPushButton *StepButton;     ///< "Шаг": one pass while paused (Right)
    enum {
        MsdCurve = 0,
        BallisticCurve = 1,
        DiffusiveCurve = 2
    };
    enum {
        HistogramXCurve = 0,
        HistogramYCurve = 1,
        GaussianCurve = 2
    };
    enum {
        ExchangeCurve = 0,
        CollisionCurve = 1
    };

private:
    void refreshMsd(const DiffusionFit &fit);
    void refreshHistogram(const DiffusionFit &fit);
    void refreshExchanges();
    bool running() const { return m_startPending || m_series.Recording(); }
    void showPauseState();
    void startSeries();
    void fitBoxesEdited();
    void tracerBoxEntered();
    QString fitText(const DiffusionFit &fit) const;

    const ParticleTable &m_table;
    Measurements m_series;
    int m_width = AreaWidth;
    int m_height = AreaHeight;
    QElapsedTimer m_sinceRefresh;
    int m_refreshes = 0;
    bool m_startPending = false;
    std::optional<std::uint32_t> m_seed;
    bool m_paused = false;
    int m_stepsAsked = 0;   // passes asked for by Step() and not yet run
    QString m_fitError;     // what is wrong with the fit boxes' passes; empty while nothing is
    int m_drawnAtPass = -1; // the series' passes at the last redraw
};

} // namespace brownsim
