#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;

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

/// A labelled tick of an axis: its value, its text and where the text goes.
struct TickLabel
{
    double value = 0;
    QString text;
    QRectF rect;
};

/// Where a plot puts its parts, in the widget's coordinates.
struct PlotLayout
{
    QRect plot;                       ///< the area the lines are drawn in
    std::vector<TickLabel> x, y;      ///< the axes' labels
    QRectF title;                     ///< the plot's title
    QString titleText;                ///< the title as drawn, shortened with "…" where it would not fit
    QRectF xTitle;                    ///< the x axis's title
    QString xTitleText;               ///< that title as drawn
    std::vector<QRectF> legend;       ///< each curve's legend entry, sample line and name
    std::vector<QString> legendNames; ///< each curve's name as drawn
    int titleColumn = 0;              ///< the width of the strip at the left that the y axis's title is drawn in
    int xTitleTop = 0;                ///< the top of the x axis's title
};

/// font with its size times scale, in points or in pixels as it is given.
QFont ScaledFont(QFont font, double scale);

/// A small plot drawn with QPainter: a title, two axes (linear or
/// logarithmic) with ticks and labels, lines and a legend. It draws only
/// when asked to repaint, so feeding it costs nothing until it is shown.
/// Its text and lines grow with it beyond its design size (sizeHint()) and
/// with its zoom, so that a plot on a projector reads from afar.
/// The user explores it with the mouse: the wheel over the lines zooms the
/// view about the cursor (in log space on a logarithmic axis), dragging pans
/// it, a double-click returns to the axes set; hovering shows the values
/// under the cursor in the plot's corner, Shift+drag marks a range of x, and
/// its context menu saves it as an image.
class PlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlotWidget(const QString &title, QWidget *parent = nullptr);

    /// Sets the title above the plot; the plot repaints.
    void SetTitle(const QString &title);
    /// The title above the plot.
    QString Title() const { return m_title; }
    /// Sets a short note drawn in the plot's top right corner, over the
    /// lines, for what the axes leave out (empty for none); unlike the
    /// title it takes no room of its own, so a note that changes during a
    /// run moves nothing.
    void SetNote(const QString &note);
    QString Note() const { return m_note; }
    /// Adds a line; returns its index for SetPoints.
    int AddCurve(const QString &name, QColor color, bool dashed = false);
    /// Replaces line k's points.
    void SetPoints(int k, QList<QPointF> points);
    /// How many lines there are.
    int CurveCount() const { return static_cast<int>(m_curves.size()); }
    /// Line k, 0 <= k < CurveCount().
    const Curve &CurveAt(int k) const { return m_curves[static_cast<std::size_t>(k)]; }
    /// Sets both axes; the plot repaints. A view the user zoomed or panned
    /// to keeps its ranges (with these titles) until restored, or until an
    /// axis turns logarithmic or linear.
    void SetAxes(const AxisSpec &x, const AxisSpec &y);
    /// The horizontal axis as set.
    const AxisSpec &XAxis() const { return m_setX; }
    /// The vertical axis as set.
    const AxisSpec &YAxis() const { return m_setY; }
    /// The horizontal axis as drawn: as set, or the user's view of it.
    const AxisSpec &ShownXAxis() const { return m_x; }
    /// The vertical axis as drawn.
    const AxisSpec &ShownYAxis() const { return m_y; }
    /// Whether the user has zoomed or panned away from the axes set.
    bool ViewMoved() const { return m_viewMoved; }
    /// Draws the axes as set again, as a double-click does.
    void RestoreView();
    /// Zooms the view by factor (below 1 in, above 1 out) about the point
    /// at of the widget, as steps of the wheel do; a view too narrow for the
    /// axes' numbers or past what they hold is refused. Returns whether it zoomed.
    bool ZoomView(double factor, QPointF at);
    /// The values along the axes as drawn at a point of the widget.
    QPointF ValueAt(QPointF position) const;

    /// Shades the range from..to of the x axis behind the lines.
    void SetMarkedRange(double from, double to);
    /// Removes the shaded range.
    void ClearMarkedRange();
    /// The shaded range, from below to, if any.
    std::optional<std::pair<double, double>> MarkedRange() const { return m_marked; }

    /// What the corner readout says while the cursor is over the lines: the
    /// x and y axes' titles with the values under it, one to a line; empty
    /// otherwise.
    QString Readout() const;

    /// Adds action to the context menu, below the plot's own.
    void AddMenuAction(QAction *action);
    /// The context menu a right click opens, with parent: "Сохранить
    /// изображение…" and the actions added.
    QMenu *ContextMenu(QWidget *parent);
    /// The name proposed when the plot is saved as an image, without suffix.
    QString ImageName() const;
    /// Whether the legend is drawn (it is by default).
    void SetLegendVisible(bool visible);

    /// Multiplies the size of the text and lines by zoom (kept within
    /// MinZoom to MaxZoom); the plot repaints.
    void SetZoom(double zoom);
    /// The zoom set, 1 by default.
    double Zoom() const { return m_zoom; }
    /// The factor the text and lines are drawn at: the widget's size against
    /// its design size (never below 1, at most MaxSizeScale) times the zoom,
    /// or less where the texts would leave too little room for the lines.
    double Scale() const;
    /// The font the plot's texts are drawn in: the widget's font at Scale().
    QFont TextFont() const;
    /// The width in pixels of the lines, the grid and the frame.
    int LineWidth() const;
    /// Where the parts go at the current size, axes and look; what paintEvent draws.
    const PlotLayout &LaidOut() const;

    /// The labels of an axis `length` pixels long, in font: round numbers on a
    /// linear axis, powers of ten on a logarithmic one (every few decades
    /// evenly where there is no room for all, 1, 2 and 5 times one within a
    /// single decade), all in one notation, as many as fit with a gap between
    /// them. Rectangles are relative to the axis's start: along a horizontal
    /// axis x runs from its minimum and the labels hang below y = 0; along a
    /// vertical one y runs down from its maximum and the labels end at x = 0.
    /// A label may reach up to `before` pixels before the axis's start and
    /// `after` past its end; none is cut. Empty when the axis cannot be labelled.
    static std::vector<TickLabel> AxisLabels(const AxisSpec &axis, Qt::Orientation orientation, double length,
                                             const QFont &font, double before = 0, double after = 0);

    static constexpr double MinZoom = 0.5;
    static constexpr double MaxZoom = 4;
    static constexpr double MaxSizeScale = 2.5;

    QSize sizeHint() const override { return {420, 280}; }
    /// The least size at which the title, the axes' titles, the x axis's
    /// labels and every legend entry (wrapped onto as many rows as the width
    /// needs) are drawn whole.
    QSize minimumSizeHint() const override;
    /// Whether, at the present size, the title, the axes' titles, the x
    /// axis's labels and every legend entry are drawn whole within the widget.
    bool TextsFit() const;

signals:
    /// The user marked a range of x by dragging over the plot with Shift
    /// held: from < to, in the x axis's units. The plot shades it only while
    /// dragging; SetMarkedRange keeps it shaded.
    void RangeMarked(double from, double to);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct LayoutKey
    {
        QSize size;
        AxisSpec x, y;
        int generation = -1;
        bool operator==(const LayoutKey &) const = default;
    };
    struct FrameKey
    {
        LayoutKey layout;
        qreal ratio = 0;
        QRect plot;
        double scale = 0;
        bool operator==(const FrameKey &) const = default;
    };
    void paintFrame(QPainter &painter, const PlotLayout &layout, qreal ratio, bool vector) const;
    void drawYTitle(QPainter &painter, int length, int thickness) const;
    void drawClipped(QPainter &painter, QPen pen, const QRectF &within) const;
    void drawBand(QPainter &painter, const QRect &plot, double from, double to) const;
    void drawReadout(QPainter &painter, const QRect &plot) const;
    void setView(const AxisSpec &x, const AxisSpec &y);
    double requestedScale() const;
    void useScale(double scale) const;
    PlotLayout layOut(double room, double &widest) const;

    const QStaticText &staticText(const QString &text) const;
    const QStaticText &boldText(const QString &text) const;
    const QImage &yTitleImage(int length, int thickness, qreal ratio) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<QString, QStaticText> m_boldTexts;
    mutable QImage m_yTitleImage; // the y axis's title, turned upright, for the key below
    mutable QString m_yTitleKey;
    mutable QFont m_textFont; // font() at m_textScale, which the texts above are laid out in
    mutable double m_textScale = 0;
    mutable QHash<QString, double> m_widths; // of texts in m_textFont
    mutable QString m_titleWidthKey;         // the title m_titleWidth was measured for, in bold m_textFont
    mutable int m_titleWidth = -1;
    mutable double m_labelRoom = 0; // the widest y label so far at m_labelRoomScale: the left margin only grows
    mutable double m_labelRoomScale = 0;
    mutable PlotLayout m_layout;
    mutable LayoutKey m_layoutKey;
    QImage m_frame; // all but the lines, for m_frameKey
    FrameKey m_frameKey;
    FrameKey m_lastKey;         // of the last repaint
    bool m_changedLast = false; // whether the last repaint's key differed from the one before
    int m_frameGeneration = 0;  // counts changes of the title, curves, legend and look
    QPolygonF m_polyline;
    std::vector<Curve> m_curves;
    QString m_title;
    QString m_note;
    AxisSpec m_x; // as drawn
    AxisSpec m_y;
    AxisSpec m_setX; // as set
    AxisSpec m_setY;
    bool m_viewMoved = false;
    bool m_legend = true;
    double m_zoom = 1;

    enum class Drag {
        None,
        Pan,
        Mark
    };
    Drag m_drag = Drag::None;
    QPointF m_dragStart;
    AxisSpec m_dragX, m_dragY; // the view the pan started from
    double m_markFrom = 0;     // where the marking drag started, in the x axis's units
    double m_markTo = 0;
    std::optional<std::pair<double, double>> m_marked;
    std::optional<QPointF> m_hover; // the cursor over the lines
    QList<QAction *> m_menuActions;
};
