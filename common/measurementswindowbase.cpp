#include "common/measurementswindowbase.h"

#include "common/csvexport.h"

#include <QHideEvent>
#include <QPushButton>
#include <QShowEvent>

MeasurementsWindowBase::MeasurementsWindowBase(QWidget *parent)
    : QWidget(parent, Qt::Window)
{}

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

void MeasurementsWindowBase::MakeCsvButtons(const QString &csvFileName)
{
    SaveButton = new QPushButton(QStringLiteral("Сохранить CSV…"), this);
    CopyButton = new QPushButton(QStringLiteral("Копировать"), this);
    connect(SaveButton, &QPushButton::clicked, this, [this, csvFileName] { SaveCsvAs(this, csvFileName, Csv()); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyCsv(Csv()); });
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
