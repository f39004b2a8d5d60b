#include "common/measurementswindowbase.h"

#include "common/csvexport.h"
#include "common/plotwidget.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

MeasurementsWindowBase::MeasurementsWindowBase(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    // Zoom for the projector: Ctrl+= as well as Ctrl++, which needs Shift on most keyboards.
    const std::pair<QKeySequence, int> zoomKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Plus), 1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_Minus), -1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_0), 0}};
    for (const auto &[keys, direction] : zoomKeys)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, d = direction] { ZoomStep(d); });
}

bool MeasurementsWindowBase::SaveCsvTo(const QString &path) { return SaveCsv(this, path, Csv()); }

void MeasurementsWindowBase::Toggle()
{
    if (isVisible()) {
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

void MeasurementsWindowBase::LayOut(QLayout *contents, const QString &csvFileName)
{
    SaveButton = new QPushButton(QStringLiteral("Сохранить CSV…"), this);
    CopyButton = new QPushButton(QStringLiteral("Копировать"), this);
    connect(SaveButton, &QPushButton::clicked, this, [this, csvFileName] { SaveCsvAs(this, csvFileName, Csv()); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyCsv(Csv()); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CopyButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(contents, 1);
    layout->addLayout(buttons);
}

void MeasurementsWindowBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        emit visibilityChanged(true);
}

void MeasurementsWindowBase::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        emit visibilityChanged(false);
}

namespace {

constexpr int LeastZoomSteps = -2; // 0.64
constexpr int MostZoomSteps = 5;   // 3.05
const char *const UnzoomedFont = "particlesims.unzoomedFont";

} // namespace

double MeasurementsWindowBase::PlotZoom() const { return std::pow(1.25, m_zoomSteps); }

void MeasurementsWindowBase::ZoomStep(int direction)
{
    const int steps =
        direction == 0 ? 0 : std::clamp(m_zoomSteps + (direction > 0 ? 1 : -1), LeastZoomSteps, MostZoomSteps);
    if (steps == m_zoomSteps)
        return;
    m_zoomSteps = steps;
    // Every widget of the window keeps the font it had before the first zoom,
    // read before any is changed, since a widget's font follows its parent's;
    // the plots keep theirs and zoom their own texts and lines.
    QList<QWidget *> widgets;
    for (QWidget *widget : findChildren<QWidget *>())
        if (widget->window() == this)
            widgets.append(widget);
    for (QWidget *widget : widgets) {
        if (!widget->property(UnzoomedFont).isValid())
            widget->setProperty(UnzoomedFont, widget->font());
        if (auto *plot = qobject_cast<PlotWidget *>(widget)) {
            plot->setFont(widget->property(UnzoomedFont).value<QFont>());
            plot->SetZoom(PlotZoom());
        }
    }
    // The other texts zoom as far as the window, a line of text wider with
    // each step, still fits on the screen.
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    for (int textSteps = steps;; --textSteps) {
        const double zoom = std::pow(1.25, textSteps);
        for (QWidget *widget : widgets) {
            if (qobject_cast<PlotWidget *>(widget))
                continue;
            QFont font = widget->property(UnzoomedFont).value<QFont>();
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * zoom);
            else
                font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * zoom))));
            widget->setFont(font);
        }
        if (textSteps <= 0 || !layout() || screenArea.isEmpty())
            break;
        for (QLayout *inner : findChildren<QLayout *>()) // the sizes they keep are the old fonts'
            inner->invalidate();
        layout()->invalidate();
        const QSize least = layout()->totalMinimumSize();
        if (least.width() <= screenArea.width() && least.height() <= screenArea.height())
            break;
    }
}
