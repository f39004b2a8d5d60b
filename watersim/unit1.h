#pragma once

#include "watersim/measurements.h"
#include "watersim/particlefield.h"
#include "watersim/ui_unit1.h"

#include <QTimer>
#include <QWidget>

namespace watersim {

class MeasurementsWindow;

/// The main window: a count box, a start/stop button and the drawing area of
/// a particle field that a 100 ms timer advances and redraws while running.
/// Its components come from the form data; it owns the field it animates.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    QTimer *Timer1; ///< 100 ms tick; enabled while running

    /// Toggles running: on start, seeds the field from the count box (throws
    /// ConversionError for a bad count, with the timer already running).
    void Button1Click();
    /// One tick: a step of the field in the drawing area, then a frame;
    /// nothing while the measurements window has the run paused.
    void Timer1Timer();
    /// Draws the field: white background, a blue circle of radius 5 M per particle.
    void DrawField();

    /// The particle field the window animates and draws.
    ParticleField &Field() { return m_field; }
    const ParticleField &Field() const { return m_field; }

    /// Shows the measurements window (Ctrl+M), or closes it when it is shown.
    void ToggleMeasurements();
    /// The measurements window, once it has been opened; nullptr before.
    MeasurementsWindow *Measurements() const { return m_measurementsWindow; }
    /// Which start of the launch the field comes from and the ticks it has taken since.
    const RunClock &Run() const { return m_run; }

private:
    ParticleField m_field;
    void advance(); // the tick itself, paused or not

    RunClock m_run;
    MeasurementsWindow *m_measurementsWindow = nullptr;
    MeasurementsWindow *m_measuring = nullptr; // the measurements window while it is shown
};

} // namespace watersim
