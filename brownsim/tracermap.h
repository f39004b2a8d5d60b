#pragma once

#include "brownsim/formarea.h"
#include "brownsim/measurements.h"

#include <QWidget>

#include <vector>

namespace brownsim {

/// A small map of the drawing area: every particle as a dot, the tracer
/// larger with its path. A click picks the particle nearest to it.
class TracerMap : public QWidget
{
    Q_OBJECT

public:
    explicit TracerMap(QWidget *parent = nullptr);

    /// Shows particles 1..count of table in an area of width x height pixels,
    /// with tracer (0 for none) and its path.
    void Show(const ParticleTable &table, int count, int width, int height, int tracer,
              const std::vector<PathPoint> &path);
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
    int m_tracer = 0;
    std::vector<QPoint> m_particles; // index i - 1 for particle i
    std::vector<PathPoint> m_path;
};

} // namespace brownsim
