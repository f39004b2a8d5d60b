/*
 * Draws a design in two forms, SVG text and pixels, both painting the square first and then the
 * circles in list order, later ones on top; a change of shape has to be made in IconSvg and
 * RenderIcon alike.
 */
#include "common/programicon.h"

#include <QPainter>
#include <QPixmap>

namespace {
constexpr double Unit = 64.0;
constexpr double Corner = 10.0;
// Half of this is the square's inset of 1, so the stroke, centred on the edge, reaches exactly to
// 0 and 64.
constexpr double BorderWidth = 2.0;
} // namespace

QString IconSvg(const IconDesign &design)
{
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
                                 "viewBox=\"0 0 64 64\">\n");
    svg += QStringLiteral("  <rect x=\"1\" y=\"1\" width=\"62\" height=\"62\" rx=\"%1\" fill=\"%2\" stroke=\"%3\" "
                          "stroke-width=\"%4\"/>\n")
               .arg(Corner)
               .arg(design.background.name(), design.border.name())
               .arg(BorderWidth);
    for (const IconDesign::Circle &c : design.circles)
        svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                   .arg(c.centre.x())
                   .arg(c.centre.y())
                   .arg(c.radius)
                   .arg(design.circleColor.name());
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QImage RenderIcon(const IconDesign &design, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with uninitialised pixels, which would show outside the rounded corners.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 16 the factor is 0.25, making the border half a pixel wide.
    painter.scale(size / Unit, size / Unit);
    painter.setPen(QPen(design.border, BorderWidth));
    painter.setBrush(design.background);
    painter.drawRoundedRect(QRectF(1, 1, 62, 62), Corner, Corner);
    // Otherwise the circles would be outlined like the square, unlike in the SVG.
    painter.setPen(Qt::NoPen);
    painter.setBrush(design.circleColor);
    for (const IconDesign::Circle &c : design.circles)
        painter.drawEllipse(c.centre, c.radius, c.radius);
    return image;
}

QIcon WindowIcon(const IconDesign &design)
{
    // QPixmap needs the GUI application object to exist already.
    QIcon icon;
    for (int size : IconSizes)
        icon.addPixmap(QPixmap::fromImage(RenderIcon(design, size)));
    return icon;
}
