// Writes the programs' icons for installation: for each program a scalable
// SVG and the PNG sizes of the hicolor theme, into the given folder:
//   icongen OUTPUT  ->  OUTPUT/hicolor/scalable/apps/NAME.svg, OUTPUT/hicolor/NxN/apps/NAME.png
#include "brownsim/icon.h"
#include "watersim/icon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool write(const QString &root, const QString &name, const IconDesign &design)
{
    const QString scalable = root + QStringLiteral("/hicolor/scalable/apps");
    QDir().mkpath(scalable);
    QFile svg(scalable + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(IconSvg(design).toUtf8()) < 0)
        return false;
    for (int size : IconSizes) {
        const QString folder = root + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        if (!RenderIcon(design, size).save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen OUTPUT\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    if (!write(root, QStringLiteral("watersim"), watersim::Icon())
        || !write(root, QStringLiteral("brownsim"), brownsim::Icon())) {
        std::fprintf(stderr, "icongen: cannot write the icons under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
