// watersim --run: the same CSV as the measurements window saves for the
// same start of a launch, count and ticks, with no display and no platform
// plugin; and the count box's messages for a bad count.
#include "watersim/application.h"
#include "watersim/headlessrun.h"
#include "watersim/integertext.h"
#include "watersim/measurementswindow.h"
#include "watersim/unit1.h"
#include "common/tests/headlessprocess.h"

#include <QTemporaryDir>
#include <QTest>

#include <bit>

using watersim::TForm1;

namespace {

const QString Program = QStringLiteral(WATERSIM_EXECUTABLE);

// Every start of this test process's launch has this many particles, so
// that --start K names the field of the window's K-th start.
constexpr int Count = 137;

} // namespace

class WatersimHeadless : public QObject
{
    Q_OBJECT

private slots:
    void sameCsvAsTheWindow_data()
    {
        QTest::addColumn<int>("startsBefore"); // in this window, before the one measured
        QTest::addColumn<int>("ticks");
        QTest::newRow("the launch's first start") << 0 << 60;
        QTest::newRow("a later start, the sequence drawn on") << 2 << 25;
    }
    void sameCsvAsTheWindow()
    {
        QFETCH(int, startsBefore);
        QFETCH(int, ticks);
        TForm1 form;
        form.Edit1->setText(QString::number(Count));
        form.show();
        form.ToggleMeasurements();
        for (int k = 0; k < startsBefore; ++k) {
            form.Button1Click(); // start
            form.Button1Click(); // stop
        }
        form.Button1Click();
        form.Timer1->stop(); // the ticks are taken here, no more and no fewer
        for (int tick = 0; tick < ticks; ++tick)
            form.Timer1Timer();
        form.Timer1->start();
        form.Button1Click(); // stop: the plots drawn once more, the series ended
        const int start = form.Run().Start;
        const QByteArray shown = form.Measurements()->Csv().toUtf8();
        QVERIFY(shown.contains(QStringLiteral("\n# start: %1\n").arg(start).toUtf8()));

        QTemporaryDir folder;
        const HeadlessExit run = RunWithoutDisplay(Program,
                                                   {"--run", QString::number(ticks), "--count", QString::number(Count),
                                                    "--start", QString::number(start), "--csv", "run.csv"},
                                                   folder.path());
        QVERIFY2(run.normal && run.code == 0, run.err.constData());
        QCOMPARE(run.err, QByteArray()); // not a terminal: no progress bar
        QCOMPARE(WithoutDateLine(FileBytes(folder.filePath("run.csv"))), WithoutDateLine(shown));
    }

    // Where the count box brings up its error dialog, the run refuses in its words.
    void aBadCountGetsTheBoxsMessage_data()
    {
        QTest::addColumn<QString>("count");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("two numbers") << "1 2";
        QTest::newRow("a prefix alone") << "$";
        QTest::newRow("a line break") << "1\n2";
        QTest::newRow("longer than the box quotes") << QString(300, QLatin1Char('7')) + QLatin1Char('x');
    }
    void aBadCountGetsTheBoxsMessage()
    {
        QFETCH(QString, count);
        QString said;
        try {
            watersim::StrToInt(count.toStdString());
            QFAIL("the box took this count");
        } catch (const UserError &error) {
            said = QString::fromStdString(error.message());
        }
        QTemporaryDir folder;
        const HeadlessExit run =
            RunWithoutDisplay(Program, {"--run", "3", "--count", count, "--csv", "run.csv"}, folder.path());
        QVERIFY(run.normal);
        QCOMPARE(run.code, 2);
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("watersim: ") + said + QStringLiteral(".\n"));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // --trajectory: the frame of tick 0 and one every --every ticks, each the
    // field as the core has it then, to the bit.
    void theTrajectoryHoldsTheFieldEveryKTicks()
    {
        QTemporaryDir folder;
        const HeadlessExit run = RunWithoutDisplay(
            Program, {"--run", "20", "--count", "30", "--trajectory", "path.xyz", "--every", "10"}, folder.path());
        QVERIFY2(run.normal && run.code == 0, run.err.constData());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"path.xyz"});
        const QList<QByteArray> lines = FileBytes(folder.filePath("path.xyz")).split('\n');
        QCOMPARE(lines.size(), 3 * 32 + 1); // three frames of a count line, a comment line and 30 particles

        watersim::ParticleField field;
        watersim::UniformSource source;
        field.SeedParticles(30, source);
        for (int frame = 0; frame < 3; ++frame) {
            const QList<QByteArray> &block = lines.mid(frame * 32, 32);
            QCOMPARE(block[0], QByteArray("30"));
            QVERIFY2(block[1].contains(QStringLiteral(" Time=%1 ").arg(10 * frame).toUtf8()), block[1].constData());
            QVERIFY(block[1].contains(" start=1 "));
            for (int i = 1; i <= 30; ++i) {
                const QList<QByteArray> columns = block[1 + i].split(' ');
                QCOMPARE(columns.size(), 6);
                QCOMPARE(std::bit_cast<quint32>(columns[1].toFloat()), std::bit_cast<quint32>(field.X[i]));
                QCOMPARE(std::bit_cast<quint32>(columns[2].toFloat()), std::bit_cast<quint32>(field.Y[i]));
                QCOMPARE(std::bit_cast<quint32>(columns[4].toFloat()), std::bit_cast<quint32>(field.VX[i]));
                QCOMPARE(std::bit_cast<quint32>(columns[5].toFloat()), std::bit_cast<quint32>(field.VY[i]));
            }
            for (int tick = 0; tick < 10; ++tick)
                field.StepParticles(watersim::RunWidth, watersim::RunHeight);
        }
    }
};

int main(int argc, char *argv[])
{
    watersim::Application app(argc, argv);
    WatersimHeadless test;
    return QTest::qExec(&test, argc, argv);
}

#include "headless_test.moc"
