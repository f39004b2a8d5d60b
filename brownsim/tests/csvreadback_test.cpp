// A saved measurements CSV read back by readers outside the program:
// Python's csv module and gnumeric's spreadsheet converter, each through
// csv_read_back.py. What they read must be the series the window shows,
// taken from the window's Series(), tracers' paths and the passes chosen
// for the fit included, under a header block naming the program, its
// version, the date, the settings, the seed and the fit's range.
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/settableclock.h"
#include "brownsim/unit1.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using brownsim::MeasurementsWindow;
using brownsim::TForm1;

namespace {

constexpr int SkipCode = 77; // the script's code for a reader that is not installed

// A fixed value, so that nothing read from the clock differs between runs.
std::uint32_t unusedClock() { return 1; }

// What the window's series holds, in the shape csv_read_back.py compares:
// each section's columns by name, null for an empty cell.
QJsonArray expectedSections(const MeasurementsWindow &window, const brownsim::ParticleTable &table)
{
    const brownsim::Measurements &series = window.Series();
    const brownsim::DiffusionFit fit = series.Fit();
    QJsonArray pass, msd, ballistic, diffusive, exchanges, collisions;
    QJsonArray tracer[brownsim::MaxTracers], tracerX[brownsim::MaxTracers], tracerY[brownsim::MaxTracers];
    // Row 0 is the start, before any pass, so a run of 30 passes has 31 rows.
    for (int t = 0; t <= series.Passes(); ++t) {
        pass.append(t);
        msd.append(series.Msd()[static_cast<std::size_t>(t)]);
        // Ballistic growth goes with the square of the passes: a mean squared step of 8 gives 72
        // at pass 3.
        ballistic.append(series.MeanSquaredStep() * t * t);
        // The fitted line 4Dt + b, over the fitted range only.
        const bool fitted = fit.Valid && t >= fit.First && t <= fit.Last;
        diffusive.append(fitted ? QJsonValue(4 * fit.D * t + fit.Intercept) : QJsonValue());
        // The per-pass counts have no entry for the start: pass t is at t - 1, and row 0 is an
        // empty cell, not a zero.
        exchanges.append(t > 0 ? QJsonValue(qint64(series.ExchangesPerPass()[static_cast<std::size_t>(t - 1)]))
                               : QJsonValue());
        collisions.append(t > 0 ? QJsonValue(qint64(series.CollisionsPerPass()[static_cast<std::size_t>(t - 1)]))
                                : QJsonValue());
        // Each tracer's path, from the pass it was picked, in its place's columns.
        for (int place = 0; place < brownsim::MaxTracers; ++place) {
            const brownsim::Tracer &traced = series.Tracers()[static_cast<std::size_t>(place)];
            // The path begins at the pass it was picked: with Since 5, row 7 reads Path[2]. Rows
            // before the pick, rows past the path's end and places without a particle give nulls.
            const int k = t - traced.Since;
            const bool on = traced.Particle > 0 && k >= 0 && k < static_cast<int>(traced.Path.size());
            const auto at = [&](auto coordinate) {
                return on ? QJsonValue(coordinate(traced.Path[static_cast<std::size_t>(k)])) : QJsonValue();
            };
            tracer[place].append(on ? QJsonValue(traced.Particle) : QJsonValue());
            tracerX[place].append(at([](const brownsim::PathPoint &p) { return p.X; }));
            tracerY[place].append(at([](const brownsim::PathPoint &p) { return p.Y; }));
        }
    }
    QJsonObject series0{{QStringLiteral("pass"), pass},
                        {QStringLiteral("msd_px2"), msd},
                        {QStringLiteral("ballistic_px2"), ballistic},
                        {QStringLiteral("diffusive_px2"), diffusive},
                        {QStringLiteral("exchanges"), exchanges},
                        {QStringLiteral("collisions"), collisions}};
    for (int place = 0; place < brownsim::MaxTracers; ++place) {
        // Places count from 0 and column names from 1: place 1 fills tracer2, tracer2_x_px and
        // tracer2_y_px.
        const QString name = QStringLiteral("tracer%1").arg(place + 1);
        series0.insert(name, tracer[place]);
        series0.insert(name + QStringLiteral("_x_px"), tracerX[place]);
        series0.insert(name + QStringLiteral("_y_px"), tracerY[place]);
    }
    QJsonArray sections{QJsonObject{{QStringLiteral("columns"), series0}}};
    const brownsim::DisplacementHistograms h = series.Displacements(table);
    // Each axis gets a section of its own, x first, since both have a column called "particles"
    // and one object can hold that key only once.
    for (const bool alongX : {true, false}) {
        const std::vector<int> &counts = alongX ? h.X : h.Y;
        QJsonArray low, high, particles;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            low.append(qint64(h.Low + static_cast<std::int64_t>(k) * h.Width));
            // Bounds are inclusive at both ends: with Low -10 and Width 5, bin 1 runs from -5 to
            // -1.
            high.append(qint64(h.Low + static_cast<std::int64_t>(k + 1) * h.Width - 1));
            particles.append(counts[k]);
        }
        const QString axis = alongX ? QStringLiteral("dx") : QStringLiteral("dy");
        sections.append(
            QJsonObject{{QStringLiteral("columns"), QJsonObject{{axis + QStringLiteral("_low_px"), low},
                                                                {axis + QStringLiteral("_high_px"), high},
                                                                {QStringLiteral("particles"), particles}}}});
    }
    return sections;
}

} // namespace

// One run is made and saved in initTestCase(), then readBack() hands the same two files to the
// script once per reader. The files and the expectation are written before the first row and are
// not changed after it.
class BrownsimCsvReadBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here skips every row too, so readBack() can count on python being set.
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed: the saved CSV is not read back");

        // One seeded run, measured from its Start, saved once for every reader.
        table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&unusedClock);
        form = std::make_unique<TForm1>(*table);
        form->Edit1->setText(QStringLiteral("4"));
        // Typed in hexadecimal with a dollar sign; the header is expected to show plain 7.
        form->Edit2->setText(QStringLiteral("$7"));
        form->Edit3->setText(QStringLiteral("5000"));
        // Above 2147483647, so a seed that passed through a signed 32-bit number would come out
        // negative in the header.
        form->SetSeed(4000000007u);
        form->show();
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        // Two more tracers, picked during the run (one released again), and
        // the passes fitted chosen, part of them not yet reached at Stop.
        auto *poll = new QTimer(form.get());
        // Button1Click() returns only when the run is over, so the picks and the Stop have to come
        // from a timer firing during it. The lambda holds the local window by reference, while the
        // timer lives as long as the form: it must be stopped before this function returns.
        connect(poll, &QTimer::timeout, form.get(), [&] {
            const int passes = window->Series().Passes();
            // Picks once: after 17 is released, 4000 still has its place and keeps this from
            // running again.
            if (passes >= 5 && window->Series().TracerPlace(4000) < 0 && window->Series().TracerPlace(17) < 0) {
                window->PickTracer(4000);
                window->PickTracer(17);
                window->PickTracer(99);
            }
            // Picking a particle already traced releases it.
            if (passes >= 12 && window->Series().TracerPlace(17) >= 0)
                window->PickTracer(17);
            // Polled, not counted, so the run may end a few passes after 30.
            if (passes >= 30)
                form->Button2Click();
        });
        window->SetFitRange(10, 40);
        poll->start(1);
        form->Button1Click();
        poll->stop();
        QVERIFY(window->Series().Passes() >= 30);
        QVERIFY(window->Series().Fit().Valid); // the diffusive column holds numbers too
        // Place 0 was taken before these picks, so 4000, 17 and 99 went to 1, 2 and 3; 99 stays at
        // 3 though 17 has left the place before it.
        QCOMPARE(window->Series().TracerPlace(4000), 1);
        QCOMPARE(window->Series().TracerPlace(99), 3);
        QVERIFY(window->Series().Tracers()[1].Since >= 5); // columns empty above it

        QVERIFY(folder.isValid());
        // Taken before the save and in whole seconds, so the date in the header can be held to a
        // lower bound without knowing it exactly.
        const QString notBefore = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        csvPath = folder.filePath(QStringLiteral("brownsim-measurements.csv"));
        QVERIFY(window->SaveCsvTo(csvPath));
        const QJsonObject expected{
            {QStringLiteral("header"), QJsonObject{{QStringLiteral("program"), QStringLiteral("brownsim")},
                                                   {QStringLiteral("version"), QStringLiteral(PARTICLESIMS_VERSION)},
                                                   {QStringLiteral("radius_px"), QStringLiteral("4")},
                                                   {QStringLiteral("max_speed_px_per_pass"), QStringLiteral("7")},
                                                   {QStringLiteral("particles"), QStringLiteral("5000")},
                                                   {QStringLiteral("seed"), QStringLiteral("4000000007")},
                                                   {QStringLiteral("fit_range"), QStringLiteral("chosen 10-40")}}},
            {QStringLiteral("date_not_before"), notBefore},
            {QStringLiteral("sections"), expectedSections(*window, *table)}};
        expectedPath = folder.filePath(QStringLiteral("expected.json"));
        // Closed when this function ends, which puts the whole text on disk before the script
        // opens it.
        QFile file(expectedPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(expected).toJson());
    }

    void readBack_data()
    {
        // The reader's name goes to the script as its first argument.
        QTest::addColumn<QString>("reader");
        QTest::newRow("Python's csv module") << QStringLiteral("csv");
        QTest::newRow("gnumeric's ssconvert") << QStringLiteral("ssconvert");
    }
    void readBack()
    {
        QFETCH(QString, reader);
        QProcess script;
        script.start(python, {QStringLiteral(CSV_READ_BACK_SCRIPT), reader, csvPath, expectedPath});
        // Two minutes at most; a script that could not be started fails here too, with the
        // process's own error.
        QVERIFY2(script.waitForFinished(120000), qPrintable(script.errorString()));
        const QString said = QString::fromUtf8(script.readAllStandardError()).trimmed();
        // Looked at before the check for 0, or a reader that is not installed would count as a
        // failure. The exit code means something only after a normal exit.
        if (script.exitStatus() == QProcess::NormalExit && script.exitCode() == SkipCode)
            QSKIP(qPrintable(said));
        QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0, qPrintable(said));
        qInfo().noquote() << QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    }

    void cleanupTestCase()
    {
        // The form was built on a reference to the table, so it goes first. After a skipped start
        // both are null and nothing happens.
        form.reset();
        table.reset();
    }

private:
    QString python;
    // Removed with its files when the test object goes, so both stay readable for every row.
    QTemporaryDir folder;
    QString csvPath;
    QString expectedPath;
    std::unique_ptr<brownsim::ParticleTable> table;
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    // Built before the test object and destroyed after it, as the form's widgets need a living
    // application.
    brownsim::Application app(argc, argv);
    BrownsimCsvReadBack test;
    return QTest::qExec(&test, argc, argv);
}

#include "csvreadback_test.moc"
