#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// A CSV's bytes without its "# date:" line, the one line two exports of one
/// run differ in (it is the time of the export, to the second).
inline QByteArray WithoutDateLine(const QByteArray &csv)
{
    QList<QByteArray> lines = csv.split('\n');
    lines.removeIf([](const QByteArray &line) { return line.startsWith("# date: "); });
    return lines.join('\n');
}

/// The same for text.
inline QString WithoutDateLine(const QString &csv) { return QString::fromUtf8(WithoutDateLine(csv.toUtf8())); }
