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
class SteadyLabel;
class QPushButton;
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
    void RunEnded();
    /// Redraws every plot from the series now.
    void Refresh();
    /// Plots are redrawn at most this often during a run.
    static constexpr int RefreshIntervalMs = 100;
    /// Times the plots were redrawn since the window was made.
    int Refreshes() const { return m_refreshes; }

    /// What is shown, as CSV: a header block of the settings and the figures
    /// derived (CsvHeader()), then the series under a header line naming the
    /// columns and units, one line per pass; then the histograms of the
    /// displacements in x and in y, each after an empty line under its own
    /// header, one line per bin (whole pixels from low to high, both included).
    QString Csv() const override;

    /// The run's generator seed, shown with where it came from (fromOption:
    /// --seed, else the clock) and written into the CSV's header.
    void ShowSeed(std::uint32_t seed, bool fromOption);

    QCheckBox *LogAxes;          ///< log-log axes for the mean squared displacement
    SteadyLabel *DiffusionLabel; ///< D with its uncertainty and fitted range, or that there is none
    SteadyLabel *ExchangeLabel;  ///< step exchanges in the last pass
    SteadyLabel *CollisionLabel; ///< the collision rate and the mean free path
    PlotWidget *MsdPlot;         ///< lines MsdCurve, BallisticCurve, DiffusiveCurve
    PlotWidget *HistogramPlot;   ///< lines HistogramXCurve, HistogramYCurve, GaussianCurve
    PlotWidget *ExchangePlot;    ///< lines ExchangeCurve, CollisionCurve
    TracerMap *Map;
    QLabel *SeedLabel;           ///< the seed of the last Start and where it came from
    QPushButton *CopySeedButton; ///< puts the seed, in decimal, on the clipboard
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
    std::vector<CsvHeaderField> headerFields() const;

    const ParticleTable &m_table;
    Measurements m_series;
    int m_width = AreaWidth;
    int m_height = AreaHeight;
    QElapsedTimer m_sinceRefresh;
    int m_refreshes = 0;
    bool m_startPending = false;
    std::optional<std::uint32_t> m_seed;
};

} // namespace brownsim
