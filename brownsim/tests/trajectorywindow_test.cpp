// "Сохранить траекторию…" in the measurements window: the run recorded from
// the press on, a frame every K passes, committed when the run stops; a
// press between runs records the next run from its Start, under its seed;
// a file that cannot be written is reported and records nothing.
#include "brownsim/tests/settableclock.h"
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/unit1.h"
#include "common/testsupport/window/polling.h"
#include "common/trajectoryrecorder.h"

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using brownsim::MeasurementsWindow;
using brownsim::TForm1;

namespace {

std::uint32_t fixedSeed() { return 77; }

// One frame as read from the file: its comment line and its rows.
struct Frame
{
    QString comment;
    qint64 time = -1;
    QList<QStringList> rows;
};

QList<Frame> ReadFrames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QList<Frame> frames;
    for (qsizetype k = 0; k + 1 < lines.size();) {
        const int count = lines[k].toInt();
        Frame frame;
        frame.comment = lines[k + 1];
        frame.time = QRegularExpression(QStringLiteral(" Time=(\\d+) ")).match(frame.comment).captured(1).toLongLong();
        for (int i = 0; i < count && k + 2 + i < lines.size(); ++i)
            frame.rows.append(lines[k + 2 + i].split(QLatin1Char(' ')));
        frames.append(frame);
        k += 2 + count;
    }
    return frames;
}

} // namespace

class BrownsimTrajectoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&fixedSeed);
        form = std::make_unique<TForm1>(*table);
        form->Edit3->setText(QStringLiteral("300"));
        form->show();
        form->ToggleMeasurements();
        window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(folder.isValid());
    }
    void cleanup() { form.reset(); }

    // Pressed during a run at every pass: each frame is the pass it names,
    // the last the table as the run left it.
    void recordsTheRunFromThePressUntilStop()
    {
        TrajectoryRecorder *recorder = window->Trajectory;
        recorder->Every->setCurrentIndex(0); // every pass
        QCOMPARE(recorder->Interval(), 1);
        const QString path = folder.filePath(QStringLiteral("during.xyz"));
        qint64 pressedAt = -1;
        WhenTrue([&] { return window->Series().Passes() >= 5; },
                 [&] {
                     pressedAt = window->Series().Passes();
                     QVERIFY(recorder->StartRecording(path));
                     QCOMPARE(recorder->Button->text(), QStringLiteral("Остановить запись"));
                     WhenTrue([&] { return window->Series().Passes() >= pressedAt + 12; },
                              [&] { form->Button2Click(); });
                 });
        form->Button1Click();
        QVERIFY(!recorder->Recording());
        QCOMPARE(recorder->Button->text(), QStringLiteral("Сохранить траекторию…"));
        const QList<Frame> frames = ReadFrames(path);
        const qint64 last = window->Series().Passes();
        QCOMPARE(frames.size(), last - pressedAt + 1);
        for (qsizetype k = 0; k < frames.size(); ++k)
            QCOMPARE(frames[k].time, pressedAt + k);
        QVERIFY(frames.back().comment.contains(QStringLiteral(" seed=77 ")));
        QCOMPARE(frames.back().rows.size(), 300);
        for (int i = 1; i <= 300; ++i) {
            const brownsim::TParticle &p = table->Particles(i);
            const QStringList want{QStringLiteral("X"), QString::number(p.PosX),  QString::number(p.PosY),
                                   QStringLiteral("0"), QString::number(p.StepX), QString::number(p.StepY)};
            QCOMPARE(frames.back().rows[i - 1], want);
        }
    }

    // Pressed before any run, it waits for Start and records that run from
    // pass 0 every K passes, with the settings the run started with.
    void aPressBetweenRunsRecordsTheNextOne()
    {
        TrajectoryRecorder *recorder = window->Trajectory;
        recorder->Every->setCurrentIndex(2); // every 5th pass
        const QString path = folder.filePath(QStringLiteral("next.xyz"));
        QVERIFY(recorder->StartRecording(path));
        QVERIFY(recorder->Recording());
        QVERIFY(!QFile::exists(path));
        form->Edit3->setText(QStringLiteral("250")); // after the press, before Start
        WhenTrue([&] { return window->Series().Passes() >= 17; }, [&] { form->Button2Click(); });
        form->Button1Click();
        const QList<Frame> frames = ReadFrames(path);
        QCOMPARE(frames.size(), window->Series().Passes() / 5 + 1);
        for (qsizetype k = 0; k < frames.size(); ++k) {
            QCOMPARE(frames[k].time, 5 * k);
            QCOMPARE(frames[k].rows.size(), 250);
            QVERIFY(frames[k].comment.contains(QStringLiteral(" particles=250 seed=77 ")));
        }
    }

    // Start pressed again during the run begins another run inside it: the
    // recording of the first is committed there and then, at the pass it
    // had reached, and the run inside records nothing.
    void aNewStartCommitsTheRecordingOfTheRunBefore()
    {
        TrajectoryRecorder *recorder = window->Trajectory;
        recorder->Every->setCurrentIndex(0);
        const QString path = folder.filePath(QStringLiteral("first.xyz"));
        qint64 restartedAt = -1;
        bool committedAtRestart = false;
        WhenTrue([&] { return window->Series().Passes() >= 2; }, [&] { QVERIFY(recorder->StartRecording(path)); });
        WhenTrue([&] { return window->Series().Passes() >= 9; },
                 [&] {
                     restartedAt = window->Series().Passes();
                     WhenTrue([&] { return window->Series().Passes() >= 3; },
                              [&] {
                                  committedAtRestart = QFile::exists(path) && !recorder->Recording();
                                  form->Button2Click();
                              });
                     form->Button1Click();
                 });
        form->Button1Click();
        QVERIFY(committedAtRestart);
        const QList<Frame> frames = ReadFrames(path);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.back().time, restartedAt);
        QCOMPARE(frames.size(), restartedAt - frames.front().time + 1);
    }

    // A folder that is not there: the message names the file and the
    // reason, without stopping the window, and nothing is recorded.
    void aFileThatCannotBeWrittenIsReported()
    {
        const QString path = folder.filePath(QStringLiteral("missing/run.xyz"));
        QVERIFY(!window->Trajectory->StartRecording(path));
        QVERIFY(!window->Trajectory->Recording());
        auto *box = window->findChild<QMessageBox *>(QStringLiteral("TrajectoryError"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Не удалось записать траекторию в файл %1: такой папки нет.").arg(path));
        box->accept();
        QCOMPARE(window->Trajectory->Button->text(), QStringLiteral("Сохранить траекторию…"));
    }

private:
    QTemporaryDir folder;
    std::unique_ptr<brownsim::ParticleTable> table;
    std::unique_ptr<TForm1> form;
    MeasurementsWindow *window = nullptr;
};

int main(int argc, char *argv[])
{
    brownsim::Application app(argc, argv);
    BrownsimTrajectoryWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "trajectorywindow_test.moc"
