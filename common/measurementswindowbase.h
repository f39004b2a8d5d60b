#pragma once

#include <QString>
#include <QWidget>

class QLabel;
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

    /// Puts label, whose text changes at every refresh, into a holder to lay
    /// out in its place: one line of its font high, the width it is given,
    /// which the label fills. A new text then repaints the label alone, where
    /// a label in the window's layout lays the whole window out again.
    QWidget *Readout(QLabel *label);

    void showEvent(QShowEvent *event) override; // explicit showing and hiding only, not minimising
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override; // a readout's holder resized
};
