#include "watersim/unit1.h"

#include "watersim/integertext.h"
#include "common/extended.h"
#include "common/reportingapplication.h"

namespace watersim {

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , Timer1(new QTimer(this))
{
    setupUi(this);
    move(390, 111); // the form data's position; uic applies only its size
    Timer1->setInterval(100);
    BindHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    BindHandler(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Edit1->setFocus();
}

void TForm1::Button1Click()
{
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
    if (!Timer1->isActive()) {
        Button1->setText(QStringLiteral("старт"));
        return;
    }
    Button1->setText(QStringLiteral("стоп"));
    const std::int32_t count = StrToInt(Edit1->text().toStdString());
    SeedParticles(count);
}

void TForm1::Timer1Timer()
{
    StepParticles(PaintBox1->width(), PaintBox1->height());
    DrawField();
}

void TForm1::DrawField()
{
    using Ext = Extended;
    constexpr float Five = 5;
    PaintBox1->SetBrushColor(clWhite);
    PaintBox1->FillAll();
    PaintBox1->SetPenColor(clBlue);
    PaintBox1->SetBrushColor(clBlue);
    for (int I = 1; I <= N; ++I) {
        // Positions stay within the walls, so each truncation fits an int.
        const Ext r = Ext(Five) * Ext(M[I]);
        PaintBox1->Ellipse(static_cast<int>(Ext(X[I]) - r), static_cast<int>(Ext(Y[I]) - r),
                           static_cast<int>(Ext(X[I]) + r), static_cast<int>(Ext(Y[I]) + r));
    }
    PaintBox1->Flush();
}

} // namespace watersim
