#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QGridLayout;
class QLayout;
class QPushButton;
class QScrollArea;

/// What both programs' measurements windows share: their panels arranged
/// to the window's width, the buttons that save and copy what the window
/// shows as CSV, showing and hiding on request (Ctrl+M hides it again),
/// placed beside the main window at its first showing, saving the whole
/// window as an image from its context menu (and from each plot's), and a
/// signal when the window is shown or hidden.
class MeasurementsWindowBase : public QWidget
{
    Q_OBJECT

public:
    /// A top-level window of its own, owned by parent (the main window).
    explicit MeasurementsWindowBase(QWidget *parent = nullptr);

    /// What is shown, as CSV.
    virtual QString Csv() const = 0;
    /// Writes Csv() to path; a failure is reported in a message box.
    bool SaveCsvTo(const QString &path);
    /// Shows the window in front of the others (the first time beside the
    /// main window), or closes it where it is shown.
    void Toggle();
    /// Zooms the plots and the texts one step in (direction > 0, Ctrl++), out
    /// (< 0, Ctrl+−) or back to their own size (0, Ctrl+0).
    void ZoomStep(int direction);
    /// The zoom the plots are drawn at, 1 at their own size.
    double PlotZoom() const;
    /// Moves and sizes the window as ReportingApplication::PlaceBeside
    /// places it beside the shown main window, clear of its drawing area;
    /// does nothing while the main window is not shown.
    void PlaceBesideMainWindow();
    /// Whether the panels stand in one column, the window being too narrow
    /// for two.
    bool Narrow() const { return m_narrow; }

    QPushButton *SaveButton = nullptr; ///< "Сохранить CSV…"
    QPushButton *CopyButton = nullptr; ///< "Копировать"
    QScrollArea *Panels = nullptr;     ///< the panels, scrolled where the window is too small for them
    QAction *SaveImageAction = nullptr; ///< "Сохранить изображение окна…", in the window's and the plots' context menus

signals:
    /// The window was shown (true) or hidden (false).
    void visibilityChanged(bool visible);

protected:
    /// A part of the window: a widget or a layout (put into a widget of its
    /// own), as wide as both columns of the grid (wide) or one of them.
    struct Panel
    {
        Panel(QWidget *shown, bool twoColumns = false)
            : widget(shown),
              wide(twoColumns)
        {}
        Panel(QLayout *laidOut, bool twoColumns = false)
            : layout(laidOut),
              wide(twoColumns)
        {}
        QWidget *widget = nullptr;
        QLayout *layout = nullptr;
        bool wide = false;
    };

    /// Lays the window out as panels, in a grid of two columns (in their
    /// order, each wide one on a row of its own) where the window is wide
    /// enough and in one column otherwise, scrolled where it is too small,
    /// above a row of SaveButton, whose dialog proposes csvFileName, and
    /// CopyButton, made here, after the panels' widgets, so that they come
    /// last in the focus chain. The panels' labels wrap their lines; the
    /// plots among them offer SaveImageAction in their context menus.
    void LayOut(const QList<Panel> &panels, const QString &csvFileName);

    void showEvent(QShowEvent *event) override; // explicit showing and hiding only, not minimising
    void hideEvent(QHideEvent *event) override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    /// The grid's least width in two columns.
    int wideWidth() const;
    void arrange(bool narrow);
    void fitPanels();

    QWidget *m_contents = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_panels;
    QList<bool> m_wide;
    bool m_narrow = false;
    bool m_placed = false;
    bool m_fitting = false;
    int m_zoomSteps = 0; // the zoom is 1.25 to this power
};
