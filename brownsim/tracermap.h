#pragma once

#include "brownsim/formarea.h"
#include "brownsim/measurements.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

namespace brownsim {

/// A small map of the drawing area: every particle as a dot, each tracer
/// larger, in its place's colour, with its number and its path. A click
/// picks the particle nearest to it.
class TracerMap : public QWidget
{
    Q_OBJECT

public:
    explicit TracerMap(QWidget *parent = nullptr);

    /// Shows particles 1..count of table in an area of width x height pixels,
    /// with the tracers and their paths.
    void Show(const ParticleTable &table, int count, int width, int height,
              const std::array<Tracer, MaxTracers> &tracers);
    /// Sets a line of text drawn in the map's bottom left corner, over the
    /// dots, taking no room of its own (empty for none).
    void SetNote(const QString &note);
    QString Note() const { return m_note; }
    /// The colour of the tracer in place k, 0 <= k < MaxTracers.
    static QColor TracerColour(int k);
    /// The particle whose centre is nearest to the map's point at, 0 when there are none.
    int ParticleAt(QPoint at) const;
    /// The map's point for an area position.
    QPointF ToMap(double x, double y) const;

    QSize sizeHint() const override { return {420, 284}; }

signals:
    /// The user clicked nearest to particle i.
    void particlePicked(int i);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF areaRect() const; // where the area is drawn, its proportions kept

    int m_width = AreaWidth;
    int m_height = AreaHeight;
    std::vector<QPoint> m_particles; // index i - 1 for particle i
    std::array<Tracer, MaxTracers> m_tracers;
    QString m_note;
};

} // namespace brownsim
