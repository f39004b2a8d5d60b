#include "common/csvexport.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

QString CsvHeader(const QString &program, const std::vector<CsvHeaderField> &fields)
{
    const auto line = [](const QString &name, QString value) {
        value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QStringLiteral("# %1: %2\n").arg(name, value);
    };
    QString header = line(QStringLiteral("program"), program);
    header += line(QStringLiteral("version"), QStringLiteral(PARTICLESIMS_VERSION));
    header += line(QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    for (const CsvHeaderField &field : fields)
        header += line(field.name, field.value);
    return header + QStringLiteral("#\n");
}

QString WriteFileAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

bool SaveCsv(QWidget *parent, const QString &path, const QString &csv)
{
    const QString error = WriteFileAtomically(path, csv.toUtf8());
    if (error.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Сохранить CSV"),
                    QStringLiteral("Не удалось записать файл %1: %2.\nИзмерения не потеряны.")
                        .arg(QDir::toNativeSeparators(path), error),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // the file's name is the user's, tags and all
    box.exec();
    return false;
}

bool SaveCsvAs(QWidget *parent, const QString &suggestedName, const QString &csv)
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить CSV"), suggestedName,
                                                      QStringLiteral("CSV (*.csv)"));
    return !path.isEmpty() && SaveCsv(parent, path, csv);
}

void CopyCsv(const QString &csv) { QApplication::clipboard()->setText(csv); }
