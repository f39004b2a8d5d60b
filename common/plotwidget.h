#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <vector>

/// One axis of a plot: its title, scale and range.
struct AxisSpec
{
    QString title;
    bool log = false; ///< base-10 logarithmic; min must then be above 0
    double min = 0;
    double max = 1;

    bool operator==(const AxisSpec &) const = default;
};

/// A named line of a plot.
struct Curve
{
    QString name;
    QColor color;
    bool dashed = false;
    QList<QPointF> points; ///< in axis units; on a logarithmic axis, points at or below 0 are left out
};

/// A small plot drawn with QPainter: a title, two axes (linear or
/// logarithmic) with ticks and labels, lines and a legend. It draws only
/// when asked to repaint, so feeding it costs nothing until it is shown.
class PlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlotWidget(const QString &title, QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    QString Title() const { return m_title; }
    /// Adds a line; returns its index for SetPoints.
    int AddCurve(const QString &name, QColor color, bool dashed = false);
    /// Replaces line k's points.
    void SetPoints(int k, QList<QPointF> points);
    int CurveCount() const { return static_cast<int>(m_curves.size()); }
    const Curve &CurveAt(int k) const { return m_curves[static_cast<std::size_t>(k)]; }
    /// Sets both axes; the plot repaints.
    void SetAxes(const AxisSpec &x, const AxisSpec &y);
    const AxisSpec &XAxis() const { return m_x; }
    const AxisSpec &YAxis() const { return m_y; }
    /// Whether the legend is drawn (it is by default).
    void SetLegendVisible(bool visible);

    /// Tick positions for an axis: round numbers on a linear one, powers of
    /// ten (every few decades over a wide range) on a logarithmic one.
    static std::vector<double> Ticks(const AxisSpec &axis);

    QSize sizeHint() const override { return {420, 280}; }
    /// The least size at which the title, the axes' titles, the x axis's
    /// labels and every legend entry (wrapped onto as many rows as the width
    /// needs) are drawn whole.
    QSize minimumSizeHint() const override;
    /// Whether, at the present size, the title, the axes' titles, the x
    /// axis's labels and every legend entry are drawn whole within the widget.
    bool TextsFit() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct FrameKey
    {
        QSize size;
        qreal ratio = 0;
        AxisSpec x, y;
        int generation = -1;
        bool operator==(const FrameKey &) const = default;
    };
    QRect plotRect() const { return plotRectAt(size()); }
    QRect plotRectAt(QSize size) const;
    int leftMargin() const;
    int rightMargin() const;
    /// Where each legend entry starts, as x and row, in a plot of the given width.
    std::vector<QPoint> legendPlaces(int width) const;
    int legendRows(int width) const;
    int legendEntryWidth(const Curve &curve) const;
    void paintFrame(QPainter &painter, const QRect &plot) const;

    const QStaticText &staticText(const QString &text) const;
    const QStaticText &boldText(const QString &text) const;
    const QImage &yTitleImage(int length, int thickness) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<QString, QStaticText> m_boldTexts;
    mutable QImage m_yTitleImage; // the y axis's title, turned upright, for the key below
    mutable QString m_yTitleKey;
    QImage m_frame; // all but the lines, for m_frameKey
    FrameKey m_frameKey;
    FrameKey m_lastKey;         // of the last repaint
    bool m_changedLast = false; // whether the last repaint's key differed from the one before
    int m_frameGeneration = 0;  // counts changes of the title, curves, legend and look
    QPolygonF m_polyline;
    std::vector<Curve> m_curves;
    QString m_title;
    AxisSpec m_x;
    AxisSpec m_y;
    bool m_legend = true;
};
