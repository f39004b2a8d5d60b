#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QString>

#include <vector>

/// A program's icon: circles on a rounded square, in a 64 x 64 unit space.
struct IconDesign
{
    struct Circle
    {
        QPointF centre;
        double radius;
    };
    QColor background;
    QColor border;
    QColor circleColor;
    std::vector<Circle> circles;
};

/// The design as a scalable SVG document.
QString IconSvg(const IconDesign &design);
/// The design drawn at size x size pixels, antialiased, on transparency.
QImage RenderIcon(const IconDesign &design, int size);
/// The design as a window icon, with pixmaps at the usual sizes.
QIcon WindowIcon(const IconDesign &design);
/// The pixel sizes installed and offered to the window system.
inline constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
