#pragma once

#include <QLabel>
#include <QString>

/// A label for a figure that changes as a run goes on: its text wraps within
/// the width the layout gives it, never asking for more, and its height is
/// fixed, for its font, at what its longest text (given once) needs in the
/// narrowest panel, and at least a number of lines. So a text that grows up
/// to that length moves neither the window's edges nor the plots beside it,
/// and a narrow window shows all of it instead of cutting it.
class SteadyLabel : public QLabel
{
    Q_OBJECT

public:
    /// A label that keeps room for longest, over at least lines lines.
    SteadyLabel(const QString &longest, int lines, QWidget *parent = nullptr);

    /// The width, in the font's average characters, of the narrowest panel a label stands in.
    static constexpr int NarrowestColumns = 36;

protected:
    void changeEvent(QEvent *event) override;

private:
    void keepHeight();

    QString m_longest;
    int m_lines;
};
