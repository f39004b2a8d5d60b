// brownsim --run: the same CSV as the measurements window saves for the
// same seed and settings, with no display and no platform plugin; the
// boxes' messages for bad settings; several runs at once, each its own
// run; and Ctrl+C or SIGTERM ending a run with nothing written.
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/settings.h"
#include "brownsim/unit1.h"
#include "common/tests/headlessprocess.h"
#include "common/testsupport/window/polling.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using brownsim::MeasurementsWindow;
using brownsim::TForm1;

namespace {

const QString Program = QStringLiteral(BROWNSIM_EXECUTABLE);

// The CSV the window saves after a run with these boxes and seed, stopped
// once at least passes passes are measured; passes becomes the passes made.
QByteArray windowCsv(const QString &radius, const QString &speed, const QString &count, std::uint32_t seed, int &passes)
{
    brownsim::ParticleTable table;
    TForm1 form(table);
    form.Edit1->setText(radius);
    form.Edit2->setText(speed);
    form.Edit3->setText(count);
    form.SetSeed(seed);
    form.show();
    form.ToggleMeasurements();
    MeasurementsWindow *window = form.Measurements();
    const int wanted = passes;
    WhenTrue([=] { return window->Series().Passes() >= wanted; }, [&form] { form.Button2Click(); });
    form.Button1Click();
    passes = window->Series().Passes();
    return window->Csv().toUtf8();
}

} // namespace

class BrownsimHeadless : public QObject
{
    Q_OBJECT

private slots:
    void sameCsvAsTheWindow_data()
    {
        QTest::addColumn<QString>("radius");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("passes");
        QTest::addColumn<bool>("giveSettings"); // false: the boxes' defaults, options left out
        QTest::newRow("the boxes' defaults") << "5"
                                             << "5"
                                             << "15" << 30 << false;
        QTest::newRow("crowded, hexadecimal count") << "3"
                                                    << "9"
                                                    << "0x190" << 40 << true;
        QTest::newRow("10000 large particles") << "12"
                                               << "4"
                                               << "10000" << 3 << true;
    }
    void sameCsvAsTheWindow()
    {
        QFETCH(QString, radius);
        QFETCH(QString, speed);
        QFETCH(QString, count);
        QFETCH(int, passes);
        QFETCH(bool, giveSettings);
        constexpr std::uint32_t Seed = 4000000007u;
        const QByteArray shown = windowCsv(radius, speed, count, Seed, passes);

        QTemporaryDir folder;
        QStringList arguments{"--run", QString::number(passes), "--seed", QString::number(Seed), "--csv", "run.csv"};
        if (giveSettings)
            arguments << "--radius" << radius << "--speed" << speed << "--count" << count;
        const HeadlessExit run = RunWithoutDisplay(Program, arguments, folder.path());
        QVERIFY2(run.normal && run.code == 0, run.err.constData());
        QCOMPARE(run.err, QByteArray()); // not a terminal: no progress bar
        QCOMPARE(run.out, QByteArray());
        const QByteArray written = FileBytes(folder.filePath("run.csv"));
        QVERIFY(written.contains("\n# date: "));
        QCOMPARE(WithoutDateLine(written), WithoutDateLine(shown));
    }

    // Each box's refusal, in the words the window reports it in.
    void badSettingsGetTheBoxesMessages_data()
    {
        QTest::addColumn<QStringList>("boxes"); // radius, speed, count
        QTest::newRow("radius 0") << QStringList{"0", "5", "15"};
        QTest::newRow("radius 51") << QStringList{"51", "5", "15"};
        QTest::newRow("speed not a number") << QStringList{"5", "fast", "15"};
        QTest::newRow("count above the capacity") << QStringList{"5", "5", "10001"};
        QTest::newRow("count with a line break") << QStringList{"5", "5", "1\n2"};
        QTest::newRow("empty radius") << QStringList{"", "5", "15"};
    }
    void badSettingsGetTheBoxesMessages()
    {
        QFETCH(QStringList, boxes);
        brownsim::ParticleTable table;
        QString said;
        try {
            brownsim::ApplySettings(table, boxes[0].toStdString(), boxes[1].toStdString(), boxes[2].toStdString());
            QFAIL("the boxes took these settings");
        } catch (const UserError &error) {
            said = brownsim::Application::ReportText(error.message()); // the message box's text
        }
        QTemporaryDir folder;
        const HeadlessExit run = RunWithoutDisplay(
            Program, {"--run", "5", "--radius", boxes[0], "--speed", boxes[1], "--count", boxes[2], "--csv", "run.csv"},
            folder.path());
        QVERIFY(run.normal);
        QCOMPARE(run.code, 2);
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("brownsim: ") + said + QLatin1Char('\n'));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // A file that cannot be written is said in the window's words, in one line, with exit code 1.
    void anUnwritableFileIsSaid()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("no such folder/run.csv");
        const HeadlessExit run = RunWithoutDisplay(Program, {"--run", "3", "--csv", path}, folder.path());
        QVERIFY(run.normal);
        QCOMPARE(run.code, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("brownsim: Не удалось записать файл %1: такой папки нет.\n").arg(path));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // --runs M: M files, run k the single run seeded K + k - 1.
    void severalRunsAtOnceAreEachTheirOwnRun()
    {
        QTemporaryDir folder;
        const QStringList settings{"--run", "25", "--count", "300", "--radius", "4"};
        const HeadlessExit together = RunWithoutDisplay(
            Program, settings + QStringList{"--seed", "41", "--runs", "3", "--csv", "all.csv"}, folder.path());
        QVERIFY2(together.normal && together.code == 0, together.err.constData());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"all-1.csv", "all-2.csv", "all-3.csv"}));
        for (int k = 1; k <= 3; ++k) {
            const QString single = QStringLiteral("single-%1.csv").arg(k);
            const HeadlessExit alone = RunWithoutDisplay(
                Program, settings + QStringList{"--seed", QString::number(40 + k), "--csv", single}, folder.path());
            QVERIFY(alone.normal && alone.code == 0);
            const QByteArray expected = WithoutDateLine(FileBytes(folder.filePath(single)));
            QVERIFY(expected.contains(QStringLiteral("\n# seed: %1\n").arg(40 + k).toUtf8()));
            QCOMPARE(WithoutDateLine(FileBytes(folder.filePath(QStringLiteral("all-%1.csv").arg(k)))), expected);
        }
    }

    // --trajectory with --runs: a file each, numbered as the CSVs are, with
    // the frame of pass 0 and one every --every passes, each run's own seed.
    void trajectoriesAreWrittenForEveryRun()
    {
        QTemporaryDir folder;
        const HeadlessExit run = RunWithoutDisplay(Program,
                                                   {"--run", "25", "--count", "40", "--seed", "7", "--runs", "2",
                                                    "--trajectory", "path.xyz", "--every", "10"},
                                                   folder.path());
        QVERIFY2(run.normal && run.code == 0, run.err.constData());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"path-1.xyz", "path-2.xyz"}));
        for (int k = 1; k <= 2; ++k) {
            const QList<QByteArray> lines = FileBytes(folder.filePath(QStringLiteral("path-%1.xyz").arg(k))).split('\n');
            QList<QByteArray> times;
            for (qsizetype i = 0; i + 1 < lines.size(); i += 42) {
                QCOMPARE(lines[i], QByteArray("40"));
                const QByteArray comment = lines[i + 1];
                QVERIFY2(comment.contains(QStringLiteral(" seed=%1 ").arg(6 + k).toUtf8()), comment.constData());
                times.append(comment.mid(comment.indexOf("Time=") + 5).split(' ').first());
            }
            QCOMPARE(times, (QList<QByteArray>{"0", "10", "20"}));
        }
    }

    // A trajectory that cannot be begun is said at once, and nothing is run or written.
    void anUnwritableTrajectoryIsSaidBeforeTheRun()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("no such folder/path.xyz");
        const HeadlessExit run = RunWithoutDisplay(
            Program, {"--run", "2000000000", "--csv", "run.csv", "--trajectory", path}, folder.path());
        QVERIFY(run.normal);
        QCOMPARE(run.code, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("brownsim: Не удалось записать траекторию в файл %1: такой папки нет.\n").arg(path));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // On a terminal the bar shows; a signal ends the run with its code,
    // the bar erased, a line said, and no file or temporary left.
    void aSignalEndsTheRunWithNothingWritten_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("Ctrl+C") << int(SIGINT) << QStringList{};
        QTest::newRow("SIGTERM, several runs") << int(SIGTERM) << QStringList{"--runs", "3"};
    }
    void aSignalEndsTheRunWithNothingWritten()
    {
        QFETCH(int, signal);
        QFETCH(QStringList, extra);
        QTemporaryDir folder;
        ErrorTerminal terminal;
        QVERIFY(terminal.Ok());
        QProcess process;
        process.setProcessEnvironment(WithoutDisplay());
        process.setWorkingDirectory(folder.path());
        process.setStandardInputFile(QProcess::nullDevice());
        terminal.Attach(process);
        process.start(Program, QStringList{"--run", "2000000000", "--count", "10000", "--csv", "run.csv",
                                           "--trajectory", "run.xyz", "--every", "1000"}
                                   + extra);
        QVERIFY(process.waitForStarted());
        // The bar is drawn once the signals are taken over: a pass or more in, with the rate.
        const QByteArray bar = terminal.ReadUntil(" в секунду");
        QVERIFY2(bar.contains("] ") && bar.contains(" проходов, "), bar.constData());
        ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        const QByteArray said = terminal.ReadUntil("nothing written.");
        QVERIFY2(said.contains("\r\x1b[Kbrownsim: interrupted after "), said.constData());
        QVERIFY(said.endsWith(" проходов; nothing written.\r\n")); // the terminal's line ending
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

int main(int argc, char *argv[])
{
    brownsim::Application app(argc, argv);
    BrownsimHeadless test;
    return QTest::qExec(&test, argc, argv);
}

#include "headless_test.moc"
