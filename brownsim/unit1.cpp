#include "brownsim/unit1.h"

#include "common/reportingapplication.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/settings.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QThread>

#include <string>

namespace brownsim {

namespace {

std::string boxText(const QLineEdit *edit) { return edit->text().toStdString(); }

// Screen updates are gathered for at most this long within a pass. Reading
// the clock costs as much as drawing a particle, so it is read every few
// particles: an update comes at most that many particles late.
constexpr int FlushIntervalMs = 16;
constexpr int FlushCheckEvery = 8;
constexpr unsigned long PassPauseMs = 5;

} // namespace

TForm1::TForm1(ParticleTable &table, QWidget *parent)
    : QWidget(parent),
      m_table(table)
{
    setupUi(this);
    move(265, 106); // the form data's position; uic applies only its size
    // The form's face is a Windows bitmap font; an Arial-metric face keeps the
    // labels within the widths laid out for it. Sizes are in pixels, which
    // Designer's form data cannot express.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    QFont titleFont = Label1->font();
    titleFont.setPixelSize(16);
    Label1->setFont(titleFont);
    // A classic group box: the title sits in the frame's top line, which runs
    // above the first label rather than through it. Set after the fonts, which
    // a style sheet would otherwise fix before they are chosen.
    GroupBox1->setStyleSheet(
        QStringLiteral("QGroupBox#GroupBox1 { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
                       "QGroupBox#GroupBox1::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 6px; padding: 0px 2px; }"));
    BindHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    BindHandler(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    auto *measure = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(measure, &QShortcut::activated, this, &TForm1::ToggleMeasurements);
}

void TForm1::ReadSettings() { ApplySettings(m_table, boxText(Edit1), boxText(Edit2), boxText(Edit3)); }

void TForm1::DrawParticle(int i)
{
    const TParticle &p = m_table.Particles(i);
    const int R = m_table.ParticleRadius;
    PaintBox->Ellipse(p.PosX - R, p.PosY - R, p.PosX + R, p.PosY + R);
}

void TForm1::Button1Click()
{
    ReadSettings();
    PaintBox->Erase();
    PaintBox->SetBrushColor(clRed);
    PaintBox->SetPenColor(clRed);
    PaintBox->Rectangle(0, 0, 1000, 1000);
    PaintBox->SetBrushColor(clBlue);
    PaintBox->SetPenColor(clBlue);
    const std::uint32_t seed = m_fixedSeed ? *m_fixedSeed : Generator::ClockSeed();
    m_seedInUse = seed;
    m_seedInUseFixed = m_fixedSeed.has_value();
    if (m_measurementsWindow)
        m_measurementsWindow->ShowSeed(seed, m_seedInUseFixed);
    m_table.ScatterParticles(PaintBox->width(), PaintBox->height(), seed, [this](int i) { DrawParticle(i); });
    m_table.Running = true;
    if (m_measuring)
        m_measuring->RunStarted(PaintBox->width(), PaintBox->height());

    // At the limit the run below, whose event processing delivered this
    // click, animates the table just scattered: to the user it is the new run.
    if (m_runDepth >= MaxRunDepth)
        return;

    ++m_runDepth;
    do {
        // Paused from the measurements window, the loop goes on handling
        // events and sleeping but runs a pass only when a step asks for one.
        if (!m_measuring || m_measuring->TakePass()) {
            AnimatePass(m_table.ParticleCount);
            if (m_measuring)
                m_measuring->PassDone();
        }
        QThread::msleep(PassPauseMs);
        QCoreApplication::processEvents();
    } while (m_table.Running);
    --m_runDepth;
    if (m_measuring)
        m_measuring->RunEnded();

    // A close asked for during the run takes effect once no run is left.
    if (m_runDepth == 0 && m_closePending)
        close();
}

void TForm1::AnimatePass(int count)
{
    count = CountInUse(count);
    for (int i = 1; i <= count; ++i) {
        PaintBox->SetBrushColor(clRed);
        PaintBox->SetPenColor(clRed);
        DrawParticle(i);
        m_table.AdvanceParticle(i, PaintBox->width(), PaintBox->height());
        PaintBox->SetBrushColor(clBlue);
        PaintBox->SetPenColor(clBlue);
        DrawParticle(i);
        if (i < count) {
            // The next particle's circle is fetched while events are handled.
            const TParticle &next = m_table.Particles(i + 1);
            const int R = m_table.ParticleRadius;
            PaintBox->Prefetch(next.PosX - R, next.PosY - R, next.PosX + R, next.PosY + R);
        }
        if (i % FlushCheckEvery == 0)
            PaintBox->FlushIfDue(FlushIntervalMs);
        QCoreApplication::processEvents();
    }
    PaintBox->Flush();
}

void TForm1::Button2Click() { m_table.Running = false; }

void TForm1::ToggleMeasurements()
{
    if (!m_measurementsWindow) {
        m_measurementsWindow = new MeasurementsWindow(m_table, this);
        if (m_seedInUse)
            m_measurementsWindow->ShowSeed(*m_seedInUse, m_seedInUseFixed);
        connect(m_measurementsWindow, &MeasurementsWindow::visibilityChanged, this, [this](bool visible) {
            m_measuring = visible ? m_measurementsWindow : nullptr;
            // Shown during a run: measure from the end of this pass on.
            if (visible && m_runDepth > 0 && m_table.Running)
                m_measurementsWindow->StartAtNextPass(PaintBox->width(), PaintBox->height());
            else if (!visible)
                m_measurementsWindow->RunEnded();
        });
    }
    m_measurementsWindow->Toggle();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_runDepth > 0) {
        m_closePending = true;
        event->ignore();
        return;
    }
    m_closePending = false;
    QWidget::closeEvent(event);
}

} // namespace brownsim
