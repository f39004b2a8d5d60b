#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QWidget;

/// One line of a CSV file's header block: what it records and its value.
struct CsvHeaderField
{
    QString name;
    QString value;
};

/// The header block that opens every CSV the programs write: comment lines
/// "# name: value", first the program, its version and the date and time
/// (UTC, ISO 8601) of the export, then fields in order, then one empty
/// comment line. A reader told that "#" opens a comment (pandas'
/// comment='#', R's comment.char, gnuplot) skips it whole; a line break in a
/// value is written as a space so that every field stays on its line.
QString CsvHeader(const QString &program, const std::vector<CsvHeaderField> &fields);

/// Writes data to path all at once: into a temporary file in the same folder,
/// renamed over path only when every byte is on disk, so a failure (a full
/// disk, a file-size limit, no right to write) leaves whatever was at path
/// untouched, byte for byte, and no partial file behind. Returns an empty
/// string on success, else what went wrong, in Russian, for the user. From
/// its first call on, the program ignores SIGXFSZ, so that a file-size limit
/// fails the write instead of ending the program.
QString WriteFileAtomically(const QString &path, const QByteArray &data);

/// Saves csv at path, telling the user in a message box over parent what
/// went wrong if it could not be written. Returns true when written.
bool SaveCsv(QWidget *parent, const QString &path, const QString &csv);

/// Asks for a file name (suggesting suggestedName) and saves csv there;
/// false when cancelled or failed.
bool SaveCsvAs(QWidget *parent, const QString &suggestedName, const QString &csv);

/// Puts csv on the clipboard as text.
void CopyCsv(const QString &csv);
