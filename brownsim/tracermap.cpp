/*
 * Draws a scaled-down picture of the drawing area and turns a click on it into a particle number.
 * Show() copies the positions and the path, so painting and picking work from that copy until the
 * next Show(), not from the table itself. Both take their layout from areaRect(), which keeps
 * clicks in step with what is on screen.
 */
#include "brownsim/tracermap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QImage>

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
    // At least 1, because areaRect(), ToMap() and paintEvent() divide by these.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_tracer = tracer;
    // A negative count becomes 0 here; cast to std::size_t unchecked it would ask for an enormous
    // vector.
    m_particles.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 1; i <= count; ++i)
        m_particles[static_cast<std::size_t>(i - 1)] = {table.Particles(i).PosX, table.Particles(i).PosY};
    m_path = path;
    update();
}

QRectF TracerMap::areaRect() const
{
    // The smaller ratio fits both ways, with a pixel left on each side for the frame. A 420 x 284
    // widget and an 840 x 568 area give min(418/840, 282/568) = 0.496, so the map is about 417 x
    // 282.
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
    // Starting at infinity lets the first particle win. Distances stay squared, as only their
    // order matters, and the strict comparison below gives a tie to the lower number.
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
    painter.fillRect(rect(), palette().window());
    const QRectF area = areaRect();
    // Thousands of dots are set as pixels of an image: far cheaper than
    // asking the painter for each.
    QImage image(std::max(1, static_cast<int>(area.width())), std::max(1, static_cast<int>(area.height())),
                 QImage::Format_RGB32);
    image.fill(QColor(255, 235, 235));
    const QRgb dot = qRgb(70, 70, 200);
    // Taken from the image's whole-pixel size, not from area, whose fractional size was cut down
    // to make the image.
    const double sx = double(image.width()) / m_width;
    const double sy = double(image.height()) / m_height;
    for (const QPoint &p : m_particles) {
        const int x = std::clamp(static_cast<int>(p.x() * sx), 0, image.width() - 2);
        const int y = std::clamp(static_cast<int>(p.y() * sy), 0, image.height() - 2);
        if (x < 0 || y < 0)
            continue; // an image too small for a dot
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        auto *next = reinterpret_cast<QRgb *>(image.scanLine(y + 1));
        row[x] = row[x + 1] = next[x] = next[x + 1] = dot;
    }
    painter.drawImage(area.topLeft(), image);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(area);

    // The trail's end is read with back() below, which needs a path that is not empty.
    if (m_tracer < 1 || m_path.empty())
        return;
    QPolygonF trail;
    trail.reserve(static_cast<qsizetype>(m_path.size()));
    for (const PathPoint &p : m_path)
        trail.append(ToMap(p.X, p.Y));
    painter.setPen(QPen(QColor(0, 140, 0), 1.5));
    painter.drawPolyline(trail);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 140, 0));
    painter.drawEllipse(ToMap(m_path.back().X, m_path.back().Y), 4, 4);
}

void TracerMap::mousePressEvent(QMouseEvent *event)
{
    const int i = ParticleAt(event->position().toPoint());
    // Particle numbers start at 1; 0 means the map holds none, and then nothing is emitted.
    if (i > 0)
        emit particlePicked(i);
}

} // namespace brownsim
