#include "watersim/unit1.h"

#include "watersim/circlebox.h"
#include "watersim/integertext.h"
#include "watersim/measurementswindow.h"
#include "common/reportingapplication.h"

#include <QShortcut>

namespace watersim {

namespace {

// Starts of this launch so far, in every window: each seeds from the
// program's one sequence, drawing on where the last start left it.
int startsOfLaunch = 0;

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent),
      Timer1(new QTimer(this))
{
    setupUi(this);
    move(390, 111); // the form data's position; uic applies only its size
    Timer1->setInterval(100);
    BindHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    BindHandler(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Edit1->setFocus();
    auto *measure = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(measure, &QShortcut::activated, this, &TForm1::ToggleMeasurements);
}

void TForm1::Button1Click()
{
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
    if (!Timer1->isActive()) {
        Button1->setText(QStringLiteral("старт"));
        if (m_measuring)
            m_measuring->RunEnded();
        return;
    }
    Button1->setText(QStringLiteral("стоп"));
    const std::int32_t count = StrToInt(Edit1->text().toStdString());
    m_field.SeedParticles(count);
    m_run = {++startsOfLaunch, 0};
    if (m_measuring)
        m_measuring->RunStarted(PaintBox1->width(), PaintBox1->height());
}

void TForm1::Timer1Timer()
{
    // Paused, the timer goes on ticking and the field, the frame and the
    // measurements stay as they are; a step of the window's runs advance() once.
    if (m_measuring && m_measuring->Paused())
        return;
    advance();
}

void TForm1::advance()
{
    m_field.StepParticles(PaintBox1->width(), PaintBox1->height());
    ++m_run.Tick;
    DrawField();
    if (m_measuring)
        m_measuring->TickDone(PaintBox1->width(), PaintBox1->height());
}

void TForm1::ToggleMeasurements()
{
    if (!m_measurementsWindow) {
        m_measurementsWindow = new MeasurementsWindow(m_field, m_run, this);
        connect(m_measurementsWindow, &MeasurementsWindow::visibilityChanged, this, [this](bool visible) {
            m_measuring = visible ? m_measurementsWindow : nullptr;
            if (!visible)
                m_measurementsWindow->RunEnded();
        });
        connect(m_measurementsWindow, &MeasurementsWindow::stepRequested, this, [this] {
            if (Timer1->isActive())
                advance();
        });
    }
    m_measurementsWindow->Toggle();
}

void TForm1::DrawField()
{
    PaintBox1->SetBrushColor(clWhite);
    PaintBox1->FillAll();
    PaintBox1->SetPenColor(clBlue);
    PaintBox1->SetBrushColor(clBlue);
    for (int I = 1; I <= m_field.N; ++I) {
        // Positions stay within the walls, so each truncation fits an int.
        const CircleBox box = CircleBoxOf(m_field.X[I], m_field.Y[I], m_field.M[I]);
        PaintBox1->Ellipse(box.left, box.top, box.right, box.bottom);
    }
    PaintBox1->Flush();
}

} // namespace watersim
