/*
 * Draws a widget into a buffer in memory as PNG or SVG, then writes the bytes to a file.
 * SaveImageAs() settles the path and the kind from its dialog and hands them down through
 * SaveImage() and WriteImage() to ImageOf(). An error travels back up as a text, empty for
 * success, until SaveImage() shows it. ImageKindOfFilter() goes by the position of a filter in
 * ImageFilters(), so the two must change together.
 */
#include "common/imageexport.h"

#include "common/csvexport.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>

#include <algorithm>
#include <cmath>

QByteArray PngOf(QWidget *widget, double ratio)
{
    // NaN or an infinite ratio counts as 1; clamp alone would let NaN through.
    ratio = std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0;
    // Rounded up, so that the last fraction of a pixel has room: a width of 101 at 1.25 is 126.25,
    // so 127 pixels.
    const QSize pixels(static_cast<int>(std::ceil(widget->width() * ratio)),
                       static_cast<int>(std::ceil(widget->height() * ratio)));
    // A widget of no width or height still gets one pixel, since a null QImage can be neither
    // painted nor saved.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Its resolution recorded, so that it prints at the size it shows.
    image.setDotsPerMeterX(static_cast<int>(std::lround(widget->logicalDpiX() * ratio / 0.0254)));
    // An inch is 0.0254 m: 96 dots per inch at ratio 2 make 7559 per metre.
    image.setDotsPerMeterY(static_cast<int>(std::lround(widget->logicalDpiY() * ratio / 0.0254)));
    image.fill(widget->palette().window().color());
    widget->render(&image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray SvgOf(QWidget *widget, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(widget->size());
    svg.setViewBox(QRect(QPoint(0, 0), widget->size()));
    // At the screen's resolution, so that the texts take the room they take on it.
    svg.setResolution(widget->logicalDpiX());
    svg.setTitle(title);
    QPainter painter(&svg);
    widget->render(&painter);
    // The generator writes the document to the buffer when painting ends, so this must come before
    // the bytes are returned.
    painter.end();
    return bytes;
}

QByteArray ImageOf(QWidget *widget, ImageKind kind)
{
    switch (kind) {
    case ImageKind::Png: return PngOf(widget, widget->devicePixelRatioF());
    case ImageKind::PrintPng: return PngOf(widget, 2);
    case ImageKind::Svg: return SvgOf(widget, widget->windowTitle());
    }
    return {};
}

QString WriteImage(QWidget *widget, ImageKind kind, const QString &path)
{
    const QByteArray bytes = ImageOf(widget, kind);
    if (bytes.isEmpty())
        return QStringLiteral("изображение не удалось построить");
    return WriteFileAtomically(path, bytes);
}

bool SaveImage(QWidget *widget, ImageKind kind, const QString &path)
{
    const QString error = WriteImage(widget, kind, path);
    if (error.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Сохранить изображение"),
                    QStringLiteral("Не удалось записать файл %1: %2.").arg(QDir::toNativeSeparators(path), error),
                    QMessageBox::Ok, widget->window());
    box.setTextFormat(Qt::PlainText); // the file's name is the user's, tags and all
    box.exec();
    return false;
}

QStringList ImageFilters()
{
    return {QStringLiteral("PNG (*.png)"), QStringLiteral("PNG для печати, вдвое крупнее (*.png)"),
            QStringLiteral("SVG (*.svg)")};
}

ImageKind ImageKindOfFilter(const QString &filter)
{
    const QStringList filters = ImageFilters();
    const qsizetype k = filters.indexOf(filter);
    // An unknown filter gives -1, which falls through to Png as 0 does.
    return k == 1 ? ImageKind::PrintPng : k == 2 ? ImageKind::Svg : ImageKind::Png;
}

bool SaveImageAs(QWidget *widget, const QString &suggestedName)
{
    QFileDialog dialog(widget->window(), QStringLiteral("Сохранить изображение"), QString(),
                       ImageFilters().join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggestedName + QStringLiteral(".png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().constFirst();
    ImageKind kind = ImageKindOfFilter(dialog.selectedNameFilter());
    // A name typed with a format's suffix is saved in that format; one
    // without takes the suffix of the format chosen.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The typed suffix wins over the filter: "a.svg" under a PNG filter becomes SVG, and "a.png"
    // under the SVG filter plain PNG, while the print filter keeps its double size. Any other
    // suffix counts as part of the name: "a.v2" becomes "a.v2.png".
    if (suffix == QStringLiteral("svg"))
        kind = ImageKind::Svg;
    else if (suffix == QStringLiteral("png"))
        kind = kind == ImageKind::Svg ? ImageKind::Png : kind;
    else
        path += kind == ImageKind::Svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    return SaveImage(widget, kind, path);
}
