#pragma once

#include <QString>
#include <QWidget>

class QLayout;
class QPushButton;

/// What both programs' measurements windows share: the buttons that save
/// and copy what the window shows as CSV, showing and hiding on request, and
/// a signal when the window is shown or hidden.
class MeasurementsWindowBase : public QWidget
{
    Q_OBJECT

public:
    /// A top-level window of its own, owned by parent.
    explicit MeasurementsWindowBase(QWidget *parent = nullptr);

    /// What is shown, as CSV.
    virtual QString Csv() const = 0;
    /// Writes Csv() to path; a failure is reported in a message box.
    bool SaveCsvTo(const QString &path);
    /// Shows the window in front of the others, or closes it where it is shown.
    void Toggle();
    /// Zooms the plots and the texts one step in (direction > 0, Ctrl++), out
    /// (< 0, Ctrl+−) or back to their own size (0, Ctrl+0).
    void ZoomStep(int direction);
    /// The zoom the plots are drawn at, 1 at their own size.
    double PlotZoom() const;

    QPushButton *SaveButton = nullptr; ///< "Сохранить CSV…"
    QPushButton *CopyButton = nullptr; ///< "Копировать"

signals:
    /// The window was shown (true) or hidden (false).
    void visibilityChanged(bool visible);

protected:
    /// Lays the window out as contents above a row of SaveButton, whose
    /// dialog proposes csvFileName, and CopyButton, made here, after the
    /// contents' widgets, so that they come last in the focus chain.
    void LayOut(QLayout *contents, const QString &csvFileName);

    void showEvent(QShowEvent *event) override; // explicit showing and hiding only, not minimising
    void hideEvent(QHideEvent *event) override;

private:
    int m_zoomSteps = 0; // the zoom is 1.25 to this power
};
