/*
 * Draws a scaled map of the particle area with a dot for each particle and coloured trails for the
 * followed ones, and turns a mouse press into the number of the nearest particle. Show and SetNote
 * store what to draw and request a repaint; paintEvent later works from those stored values alone.
 * Trails and click tests share one mapping, areaRect through ToMap, so a change there moves both
 * together.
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

QColor TracerMap::TracerColour(int k)
{
    // Apart from one another, from the dots' blue and on the map's pink.
    static const QColor colours[MaxTracers] = {QColor(0, 140, 0), QColor(220, 110, 0), QColor(170, 0, 170),
                                               QColor(0, 140, 170), QColor(110, 70, 20)};
    // An index out of range takes the nearest end of the table: -1 gives the first colour.
    return colours[std::clamp(k, 0, MaxTracers - 1)];
}

void TracerMap::Show(const ParticleTable &table, int count, int width, int height,
                     const std::array<Tracer, MaxTracers> &tracers)
{
    // Both sizes are divisors in the mapping, so they are kept at 1 or more.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    // A negative count leaves the list empty, and the loop below then does nothing.
    m_particles.resize(static_cast<std::size_t>(std::max(count, 0)));
    // The table counts particles from 1 and the list from 0, so particle 1 is stored at index 0;
    // ParticleAt adds the 1 back.
    for (int i = 1; i <= count; ++i)
        m_particles[static_cast<std::size_t>(i - 1)] = {table.Particles(i).PosX, table.Particles(i).PosY};
    m_tracers = tracers;
    update();
}

void TracerMap::SetNote(const QString &note)
{
    // An unchanged note costs no repaint.
    if (note == m_note)
        return;
    m_note = note;
    update();
}

QRectF TracerMap::areaRect() const
{
    // The smaller ratio keeps the proportions, and the 2 pixels taken off leave room for the
    // frame. An 840 by 568 area in a 210 by 142 widget gets min(208/840, 140/568), about 0.246, so
    // the map is about 207 by 140 and centred.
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

// Compares squared distances in widget pixels. There is no distance limit, so a press far from
// every dot still picks one; on a tie the lowest number wins, and 0 means the list is empty.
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
    painter.fillRect(rect(), palette().window());
    const QRectF area = areaRect();
    // Thousands of dots are set as pixels of an image: far cheaper than
    // asking the painter for each.
    QImage image(std::max(1, static_cast<int>(area.width())), std::max(1, static_cast<int>(area.height())),
                 QImage::Format_RGB32);
    image.fill(QColor(255, 235, 235));
    const QRgb dot = qRgb(70, 70, 200);
    // The scale comes from the image's whole-pixel size, which truncation can make slightly
    // smaller than the area.
    const double sx = double(image.width()) / m_width;
    const double sy = double(image.height()) / m_height;
    for (const QPoint &p : m_particles) {
        const int x = std::clamp(static_cast<int>(p.x() * sx), 0, image.width() - 2);
        const int y = std::clamp(static_cast<int>(p.y() * sy), 0, image.height() - 2);
        if (x < 0 || y < 0)
            continue; // an image too small for a dot
        // Writing through QRgb pointers relies on the 32-bit pixels of Format_RGB32. Each dot is a
        // block of 2 by 2 pixels.
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        auto *next = reinterpret_cast<QRgb *>(image.scanLine(y + 1));
        row[x] = row[x + 1] = next[x] = next[x + 1] = dot;
    }
    painter.drawImage(area.topLeft(), image);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(area);

    if (!m_note.isEmpty()) {
        // On a pale band, wrapped to the map's width, from its bottom edge up.
        const QRectF room = area.adjusted(3, 3, -3, -3);
        const QRectF text = painter.fontMetrics().boundingRect(room.toAlignedRect(), Qt::TextWordWrap, m_note);
        const QRectF band(room.left(), room.bottom() - text.height(), room.width(), text.height());
        painter.fillRect(band.adjusted(-2, -1, 2, 1), QColor(255, 255, 255, 200));
        painter.setPen(palette().windowText().color());
        painter.drawText(band, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, m_note);
    }
    // Drawn after the note, so trails stay visible on top of its band. The colour follows the
    // slot, not the particle's number.
    for (int k = 0; k < MaxTracers; ++k) {
        const Tracer &tracer = m_tracers[static_cast<std::size_t>(k)];
        if (tracer.Particle < 1 || tracer.Path.empty())
            continue;
        const QColor colour = TracerColour(k);
        QPolygonF trail;
        trail.reserve(static_cast<qsizetype>(tracer.Path.size()));
        for (const PathPoint &p : tracer.Path)
            trail.append(ToMap(p.X, p.Y));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(trail);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The path's last point carries the round marker and the number.
        const QPointF now = trail.back();
        painter.drawEllipse(now, 4, 4);
        // Its number beside it, on the side away from the nearer edge.
        painter.setPen(colour.darker(130));
        const QString number = QString::number(tracer.Particle);
        const QRectF box = painter.fontMetrics().boundingRect(number);
        // With the right edge at 208, a marker at 195 and a number 14 wide, 195 + 6 + 14 = 215
        // passes the edge, so the text starts at 195 - 6 - 14 = 175.
        const double x = now.x() + 6 + box.width() < area.right() ? now.x() + 6 : now.x() - 6 - box.width();
        const double y = now.y() - 5 - box.height() > area.top() ? now.y() - 5 : now.y() + 5 + box.height();
        painter.drawText(QPointF(x, y), number);
    }
}

void TracerMap::mousePressEvent(QMouseEvent *event)
{
    const int i = ParticleAt(event->position().toPoint());
    if (i > 0)
        emit particlePicked(i);
}

} // namespace brownsim
