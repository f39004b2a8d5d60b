#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

/// Writes data to path all at once: into a temporary file in the same folder,
/// renamed over path only when every byte is on disk, so a failure leaves
/// whatever was at path untouched and no partial file behind. Returns an
/// empty string on success, else what went wrong, for the user.
QString WriteFileAtomically(const QString &path, const QByteArray &data);

/// Saves csv at path, telling the user in a message box over parent what
/// went wrong if it could not be written. Returns true when written.
bool SaveCsv(QWidget *parent, const QString &path, const QString &csv);

/// Asks for a file name (suggesting suggestedName) and saves csv there;
/// false when cancelled or failed.
bool SaveCsvAs(QWidget *parent, const QString &suggestedName, const QString &csv);

/// Puts csv on the clipboard as text.
void CopyCsv(const QString &csv);
