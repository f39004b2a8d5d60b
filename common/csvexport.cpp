#include "common/csvexport.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

#include <signal.h>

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

namespace {

// What went wrong, for the user, from the error of the call that failed; the
// file device's own text is the system's, in English, and after a short write
// it has none.
QString ReasonFor(int error, const QFileDevice &file)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("на диске не хватает места");
    case EDQUOT: return QStringLiteral("исчерпана дисковая квота");
    case EFBIG: return QStringLiteral("файл больше, чем разрешено записывать");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case EROFS: return QStringLiteral("файловая система только для чтения");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("такой папки нет");
    case EISDIR: return QStringLiteral("под этим именем папка");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    default: break;
    }
    const QString text = file.errorString();
    return error != 0 || file.error() != QFileDevice::NoError ? text : QString();
}

} // namespace

QString WriteFileAtomically(const QString &path, const QByteArray &data)
{
    // A write past a file-size limit (ulimit -f) raises SIGXFSZ, which ends
    // the program by default: ignored, the write fails and is reported.
    static const bool fileSizeSignalIgnored = [] {
        struct sigaction current = {};
        if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)fileSizeSignalIgnored;

    QSaveFile file(path);
    // Unbuffered: a buffered save file writes its buffer only at commit and
    // there takes a short write for success, renaming a truncated file over
    // the old one. Written straight through, every short write is seen here.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString reason = ReasonFor(errno, file);
        return reason.isEmpty() ? QStringLiteral("файл не открывается") : reason;
    }
    qint64 written = 0;
    while (written < data.size()) {
        errno = 0;
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            const QString reason = ReasonFor(errno, file);
            file.cancelWriting();
            return reason.isEmpty() ? QStringLiteral("записано %1 байт из %2").arg(written).arg(data.size()) : reason;
        }
        written += n;
    }
    errno = 0;
    if (!file.commit()) {
        const QString reason = ReasonFor(errno, file);
        return reason.isEmpty() ? QStringLiteral("файл не удалось заменить") : reason;
    }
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
    // An empty path means the dialog was cancelled: nothing is written and no error is shown.
    return !path.isEmpty() && SaveCsv(parent, path, csv);
}

void CopyCsv(const QString &csv) { QApplication::clipboard()->setText(csv); }
