// "Сохранить траекторию…" in watersim's measurements window: the run
// recorded from the press on, a frame every K ticks, each the field at the
// tick it names, committed at "стоп".
#include "common/trajectoryrecorder.h"
#include "watersim/application.h"
#include "watersim/measurementswindow.h"
#include "watersim/unit1.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using watersim::MeasurementsWindow;
using watersim::TForm1;

class WatersimTrajectoryWindow : public QObject
{
    Q_OBJECT

private slots:
    // Pressed at tick 3 with K = 2: frames at ticks 3, 5, 7 and 9 of the
    // field as it was then, none after the stop at tick 10.
    void recordsEveryKthTickUntilStop()
    {
        TForm1 form;
        form.show();
        form.ToggleMeasurements();
        MeasurementsWindow *window = form.Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("water.xyz"));
        window->Trajectory->Every->setCurrentIndex(1); // every 2nd tick
        form.Edit1->setText(QStringLiteral("40"));
        form.Button1Click(); // the ticks below are taken by hand, the timer's never handled
        std::map<qint64, watersim::ParticleField> fields;
        for (int tick = 1; tick <= 10; ++tick) {
            form.Timer1Timer();
            fields[tick] = form.Field();
            if (tick == 3)
                QVERIFY(window->Trajectory->StartRecording(path));
        }
        QVERIFY(!QFile::exists(path)); // not before the run ends
        form.Button1Click();
        QVERIFY(!window->Trajectory->Recording());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4 * 42);
        for (int k = 0; k < 4; ++k) {
            const qint64 tick = 3 + 2 * k;
            QCOMPARE(lines[42 * k], QStringLiteral("40"));
            const QString comment = lines[42 * k + 1];
            QVERIFY2(comment.contains(QStringLiteral(" Time=%1 ").arg(tick)), qPrintable(comment));
            QVERIFY(comment.contains(QStringLiteral("Lattice=\"545 0 0 0 512 0 0 0 1\"")));
            QVERIFY(comment.contains(QStringLiteral(" particles=40 start=%1 ").arg(form.Run().Start)));
            const watersim::ParticleField &field = fields[tick];
            for (int i = 1; i <= 40; ++i) {
                const QStringList row = lines[42 * k + 1 + i].split(QLatin1Char(' '));
                QCOMPARE(row.size(), 6);
                const float read[] = {row[1].toFloat(), row[2].toFloat(), row[3].toFloat(), row[4].toFloat(),
                                      row[5].toFloat()};
                const float want[] = {field.X[i], field.Y[i], 0.0f, field.VX[i], field.VY[i]};
                for (int c = 0; c < 5; ++c)
                    QVERIFY2(read[c] == want[c], qPrintable(row.join(QLatin1Char(' '))));
            }
        }
    }
};

int main(int argc, char *argv[])
{
    watersim::Application app(argc, argv);
    WatersimTrajectoryWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "trajectorywindow_test.moc"
