#include "brownsim/tracermap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace brownsim {

TracerMap::TracerMap(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(210, 142);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
    setToolTip(QStringLiteral("Щёлкните частицу, чтобы следить за ней"));
}

void TracerMap::Show(const ParticleTable &table, int count, int width, int height, int tracer,
                     const std::vector<PathPoint> &path)
{
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_tracer = tracer;
    m_particles.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 1; i <= count; ++i)
        m_particles[static_cast<std::size_t>(i - 1)] = {table.Particles(i).PosX, table.Particles(i).PosY};
    m_path = path;
    update();
}

QRectF TracerMap::areaRect() const
{
    const double scale = std::min((width() - 2.0) / m_width, (height() - 2.0) / m_height);
    const double w = m_width * scale;
    const double h = m_height * scale;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QPointF TracerMap::ToMap(double x, double y) const
{
    const QRectF area = areaRect();
    return {area.left() + x * area.width() / m_width, area.top() + y * area.height() / m_height};
}

int TracerMap::ParticleAt(QPoint at) const
{
    int nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < m_particles.size(); ++k) {
        const QPointF p = ToMap(m_particles[k].x(), m_particles[k].y());
        const double d = (p.x() - at.x()) * (p.x() - at.x()) + (p.y() - at.y()) * (p.y() - at.y());
        if (d < best) {
            best = d;
            nearest = static_cast<int>(k) + 1;
        }
    }
    return nearest;
}

void TracerMap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = areaRect();
    painter.fillRect(area, QColor(255, 235, 235));
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(area);

    painter.setPen(QPen(QColor(70, 70, 200), 2));
    std::vector<QPointF> dots;
    dots.reserve(m_particles.size());
    for (const QPoint &p : m_particles)
        dots.push_back(ToMap(p.x(), p.y()));
    painter.drawPoints(dots.data(), static_cast<int>(dots.size()));

    if (m_tracer < 1 || m_path.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath trail(ToMap(m_path.front().X, m_path.front().Y));
    for (const PathPoint &p : m_path)
        trail.lineTo(ToMap(p.X, p.Y));
    painter.setPen(QPen(QColor(0, 140, 0), 1.5));
    painter.drawPath(trail);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 140, 0));
    painter.drawEllipse(ToMap(m_path.back().X, m_path.back().Y), 4, 4);
}

void TracerMap::mousePressEvent(QMouseEvent *event)
{
    const int i = ParticleAt(event->position().toPoint());
    if (i > 0)
        emit particlePicked(i);
}

} // namespace brownsim
