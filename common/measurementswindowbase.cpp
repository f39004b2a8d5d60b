#include "common/measurementswindowbase.h"

#include "common/csvexport.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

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

QWidget *MeasurementsWindowBase::Readout(QLabel *label)
{
    auto *holder = new QWidget(this);
    // Without a layout of its own, the holder takes no notice of the label's
    // size hints, which change with its text.
    holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    holder->setFixedHeight(std::max(label->sizeHint().height(), label->fontMetrics().height()));
    label->setParent(holder);
    holder->installEventFilter(this);
    return holder;
}

bool MeasurementsWindowBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        auto *holder = static_cast<QWidget *>(watched);
        for (QLabel *label : holder->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            label->setGeometry(holder->rect());
    }
    return QWidget::eventFilter(watched, event);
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
