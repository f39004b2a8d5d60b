#include "common/measurementswindowbase.h"

#include "common/csvexport.h"
#include "common/drawingarea.h"
#include "common/imageexport.h"
#include "common/plotwidget.h"
#include "common/reportingapplication.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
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
    // The main window's shortcut reaches only the main window: this one
    // hides the measurements again from here.
    auto *hide = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(hide, &QShortcut::activated, this, &MeasurementsWindowBase::Toggle);
}

bool MeasurementsWindowBase::SaveCsvTo(const QString &path) { return SaveCsv(this, path, Csv()); }

void MeasurementsWindowBase::Toggle()
{
    if (isVisible()) {
        close();
        if (QWidget *main = parentWidget())
            main->window()->activateWindow();
        return;
    }
    if (!m_placed)
        PlaceBesideMainWindow();
    show();
    raise();
    activateWindow();
}

void MeasurementsWindowBase::PlaceBesideMainWindow()
{
    QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main || !main->isVisible() || !main->screen())
        return;
    const QRect frame = main->frameGeometry();
    // The largest drawing area is the one to keep clear; without one, the whole window.
    QRect drawing = main->geometry();
    long long largest = -1;
    for (const DrawingArea *area : main->findChildren<DrawingArea *>()) {
        const long long pixels = static_cast<long long>(area->width()) * area->height();
        if (area->isVisible() && pixels > largest) {
            largest = pixels;
            drawing = QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
        }
    }
    // This window's frame, not there until it is first shown, is taken to be as wide as the main window's.
    const QSize frameExtra = frame.size() - main->geometry().size();
    if (layout())
        layout()->activate();
    const QSize least = minimumSize().expandedTo(minimumSizeHint());
    const QRect place = ReportingApplication::PlaceBeside(frame, drawing, size() + frameExtra, least + frameExtra,
                                                          main->screen()->availableGeometry());
    resize(place.size() - frameExtra);
    move(place.topLeft());
    m_placed = true;
}

void MeasurementsWindowBase::LayOut(const QList<Panel> &panels, const QString &csvFileName)
{
    m_contents = new QWidget;
    m_grid = new QGridLayout(m_contents);
    m_grid->setContentsMargins(0, 0, 0, 0);
    for (const Panel &panel : panels) {
        QWidget *widget = panel.widget;
        if (!widget) {
            widget = new QWidget(m_contents);
            panel.layout->setContentsMargins(0, 0, 0, 0);
            widget->setLayout(panel.layout);
        }
        // A label as long as a wide window is cut in a narrow one: it wraps instead.
        QList<QLabel *> labels = widget->findChildren<QLabel *>();
        if (auto *label = qobject_cast<QLabel *>(widget))
            labels.append(label);
        for (QLabel *label : labels)
            label->setWordWrap(true);
        m_panels.append(widget);
        m_wide.append(panel.wide);
    }

    Panels = new QScrollArea(this);
    Panels->setFrameShape(QFrame::NoFrame);
    Panels->setFocusPolicy(Qt::NoFocus);
    Panels->setWidgetResizable(false);
    Panels->setWidget(m_contents);
    Panels->viewport()->installEventFilter(this);
    m_contents->installEventFilter(this);

    // The whole window as an image, from its context menu and from each plot's.
    SaveImageAction = new QAction(QStringLiteral("Сохранить изображение окна…"), this);
    QString imageName = csvFileName;
    if (imageName.endsWith(QStringLiteral(".csv")))
        imageName.chop(4);
    connect(SaveImageAction, &QAction::triggered, this, [this, imageName] { SaveImageAs(this, imageName); });
    for (QWidget *panel : m_panels) {
        QList<PlotWidget *> plots = panel->findChildren<PlotWidget *>();
        if (auto *plot = qobject_cast<PlotWidget *>(panel))
            plots.append(plot);
        for (PlotWidget *plot : plots)
            plot->AddMenuAction(SaveImageAction);
    }

    SaveButton = new QPushButton(QStringLiteral("Сохранить CSV…"), this);
    CopyButton = new QPushButton(QStringLiteral("Копировать"), this);
    connect(SaveButton, &QPushButton::clicked, this, [this, csvFileName] { SaveCsvAs(this, csvFileName, Csv()); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyCsv(Csv()); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CopyButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panels, 1);
    layout->addLayout(buttons);
    arrange(false);
    fitPanels();
}

int MeasurementsWindowBase::wideWidth() const
{
    int columns[2] = {0, 0};
    int wide = 0;
    int column = 0;
    for (qsizetype k = 0; k < m_panels.size(); ++k) {
        const int least = m_panels[k]->minimumSize().expandedTo(m_panels[k]->minimumSizeHint()).width();
        if (m_wide[k]) {
            wide = std::max(wide, least);
            column = 0;
        } else {
            columns[column] = std::max(columns[column], least);
            column = 1 - column;
        }
    }
    return std::max(wide, columns[0] + std::max(m_grid->horizontalSpacing(), 0) + columns[1]);
}

void MeasurementsWindowBase::arrange(bool narrow)
{
    for (QWidget *panel : m_panels)
        m_grid->removeWidget(panel);
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setRowStretch(row, 0);
    int row = 0;
    int column = 0;
    for (qsizetype k = 0; k < m_panels.size(); ++k) {
        if (narrow) {
            m_grid->addWidget(m_panels[k], row++, 0);
        } else if (m_wide[k]) {
            row += column;
            column = 0;
            m_grid->addWidget(m_panels[k], row++, 0, 1, 2);
        } else {
            m_grid->addWidget(m_panels[k], row, column);
            if (++column == 2) {
                column = 0;
                ++row;
            }
        }
    }
    for (int r = 0; r < row + column; ++r)
        m_grid->setRowStretch(r, 1);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, narrow ? 0 : 1);
    m_narrow = narrow;
}

void MeasurementsWindowBase::fitPanels()
{
    if (m_fitting) // sizing the scroll area resizes its viewport
        return;
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    // The window is never narrower than one column of panels and never lower than the highest panel.
    const int bar = Panels->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Panels);
    int narrowest = 0;
    int lowest = 0;
    for (QWidget *panel : m_panels) {
        const QSize least = panel->minimumSize().expandedTo(panel->minimumSizeHint());
        narrowest = std::max(narrowest, least.width());
        lowest = std::max(lowest, least.height());
    }
    Panels->setMinimumSize(narrowest + bar, lowest);

    // Two columns where the scroll area holds them beside a scroll bar, so that a bar's coming and going
    // does not switch the arrangement.
    const bool narrow = Panels->width() < wideWidth() + bar;
    if (narrow != m_narrow)
        arrange(narrow);
    m_grid->activate();
    const QSize view = Panels->viewport()->size();
    const QSize least = m_grid->totalMinimumSize();
    const int width = std::max(view.width(), least.width());
    int height = std::max(view.height(), least.height());
    // One column: each panel at least at its preferred height, or the
    // height its wrapped lines and the map's proportions ask for at this
    // width. In two columns the panels share the window's height and a
    // panel's preferred height asks for no scrolling; its wrapped lines
    // still have the height they need, in either.
    if (narrow) {
        height = std::max(height, m_grid->totalSizeHint().height());
        if (m_grid->hasHeightForWidth())
            height = std::max(height, m_grid->totalHeightForWidth(width));
    } else if (m_grid->hasHeightForWidth()) {
        // The least height at which every wrapped line still shows, not
        // the preferred one, which would scroll a window whose panels fit.
        const QMargins margins = m_contents->contentsMargins();
        height = std::max(height, m_grid->minimumHeightForWidth(width - margins.left() - margins.right())
                                      + margins.top() + margins.bottom());
    }
    if (m_contents->size() != QSize(width, height))
        m_contents->resize(width, height);
}

bool MeasurementsWindowBase::eventFilter(QObject *watched, QEvent *event)
{
    // A derived window's own filters may see events before the panels exist.
    const bool resized = Panels && watched == Panels->viewport() && event->type() == QEvent::Resize;
    const bool relaid = watched == m_contents && event->type() == QEvent::LayoutRequest;
    const bool handled = QWidget::eventFilter(watched, event);
    if (resized || relaid)
        fitPanels();
    return handled;
}

void MeasurementsWindowBase::contextMenuEvent(QContextMenuEvent *event)
{
    if (!SaveImageAction) {
        QWidget::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(SaveImageAction);
    menu->popup(event->globalPos());
    event->accept();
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
    // Closing from the title bar also ends in a hide that Qt itself makes, so it is signalled too.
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
            // Its own, not its panel's, which the loop below zooms.
            QFont font = widget->property(UnzoomedFont).value<QFont>();
            font.setResolveMask(QFont::AllPropertiesResolved);
            plot->setFont(font);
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
            widget->setFont(ScaledFont(widget->property(UnzoomedFont).value<QFont>(), zoom));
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
