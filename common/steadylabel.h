#pragma once

#include <QString>
#include <QWidget>

class QLabel;

/// A line of text for a figure that changes as a run goes on. Its text
/// wraps within the width the layout gives it, never asking for more; its
/// height is fixed, for its font, at what its longest text (given once)
/// needs in the narrowest panel, and at least a number of lines. So a text
/// that grows up to that length moves neither the window's edges nor the
/// plots beside it, a narrow window shows all of it instead of cutting it,
/// and a new text repaints the line alone: the label inside is placed by
/// hand, not by a layout, so the window is not laid out again.
class SteadyLabel : public QWidget
{
    Q_OBJECT

public:
    /// A line that keeps room for longest, over at least lines lines.
    SteadyLabel(const QString &longest, int lines, QWidget *parent = nullptr);

    /// Shows text, as plain text.
    void setText(const QString &text);
    QString text() const;

    /// The width, in the font's average characters, of the narrowest panel a line stands in.
    static constexpr int NarrowestColumns = 36;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void keepHeight();

    QLabel *m_label;
    QString m_longest;
    int m_lines;
};
