#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

/// The kinds of image a plot or a window is saved as.
enum class ImageKind {
    Png,      ///< PNG at the screen's resolution (its device pixel ratio)
    PrintPng, ///< PNG at twice the widget's size in pixels, for print
    Svg,      ///< SVG: lines and text, at any size
};

/// widget drawn as it shows now, as a PNG file's bytes, ratio device
/// pixels to each of its pixels (at least 1, at most 8).
QByteArray PngOf(QWidget *widget, double ratio);

/// widget drawn as it shows now, as an SVG document's bytes titled title.
QByteArray SvgOf(QWidget *widget, const QString &title);

/// widget as kind: PngOf at the screen's ratio or at 2, or SvgOf.
QByteArray ImageOf(QWidget *widget, ImageKind kind);

/// Writes widget as kind to path, the whole file or nothing
/// (WriteFileAtomically); an empty string when written, else what went
/// wrong, in Russian, for the user.
QString WriteImage(QWidget *widget, ImageKind kind, const QString &path);

/// WriteImage, telling the user in a message box what went wrong if it
/// could not be written. Returns true when written.
bool SaveImage(QWidget *widget, ImageKind kind, const QString &path);

/// Asks for a file name and a kind ("PNG", "PNG для печати, вдвое
/// крупнее", "SVG"), proposing suggestedName, and saves widget so; false
/// when cancelled or failed.
bool SaveImageAs(QWidget *widget, const QString &suggestedName);

/// The kind a file dialog's name filter stands for (Png for an unknown one).
ImageKind ImageKindOfFilter(const QString &filter);

/// The name filters SaveImageAs offers, in the order of ImageKind.
QStringList ImageFilters();
