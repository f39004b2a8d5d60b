#pragma once

#include "brownsim/particletable.h"
#include "brownsim/ui_unit1.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace brownsim {

class MeasurementsWindow;

/// The main window: the settings boxes, Start and Stop, and the drawing area.
/// Start runs the whole animation inside its handler, letting the window
/// handle events after every particle; the simulation state is the table's.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(ParticleTable &table = Program(), QWidget *parent = nullptr);

    /// Start: reads the settings, paints the background, scatters and runs
    /// passes until Stop; returns when the run ends, or at once during a run
    /// MaxRunDepth deep, which goes on with what was scattered. Throws
    /// SettingsError or ConversionError for a bad box, before anything is drawn.
    void Button1Click();
    /// Stop: the run ends at the end of its current pass.
    void Button2Click();
    /// One pass of the run: for particles 1..count, erase, advance, draw and
    /// let the window handle pending events.
    void AnimatePass(int count);

    /// Runs nested inside one another at this moment.
    int RunDepth() const { return m_runDepth; }
    /// The deepest nesting: a Start during a run this deep clears and
    /// scatters anew, and the run already on the stack animates it.
    /// Each nested run holds its frames and the toolkit's delivery of a click
    /// on the stack, about 4 kB (some 10 kB with AddressSanitizer), so the
    /// usual 8 MB stack overflows after about 2,000 levels. 128 levels take
    /// at most about 1.3 MB even sanitized, leaving the rest for the toolkit's
    /// own frames below and above the runs.
    static constexpr int MaxRunDepth = 128;

    /// Every Start from now on seeds the generator with seed; with none, from
    /// the clock (Generator::ClockSeed()).
    void SetSeed(std::optional<std::uint32_t> seed) { m_fixedSeed = seed; }
    /// The seed the last Start scattered from; none before the first.
    std::optional<std::uint32_t> SeedInUse() const { return m_seedInUse; }

    /// Shows the measurements window (Ctrl+M), or closes it when it is shown.
    void ToggleMeasurements();
    /// The measurements window, once it has been opened; nullptr before.
    MeasurementsWindow *Measurements() const { return m_measurementsWindow; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ReadSettings();
    void DrawParticle(int i);

    ParticleTable &m_table;
    int m_runDepth = 0;
    std::optional<std::uint32_t> m_fixedSeed;
    std::optional<std::uint32_t> m_seedInUse;
    bool m_seedInUseFixed = false; // m_seedInUse came from SetSeed, not the clock
    bool m_closePending = false;
    MeasurementsWindow *m_measurementsWindow = nullptr;
    MeasurementsWindow *m_measuring = nullptr; // the measurements window while it is shown
};

} // namespace brownsim
