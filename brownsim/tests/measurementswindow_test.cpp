#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/scatteredtable.h"
#include "brownsim/tests/settableclock.h"
#include "brownsim/tracermap.h"
#include "brownsim/unit1.h"
#include "common/plotwidget.h"
#include "common/steadylabel.h"
#include "common/testsupport/window/dialogs.h"
#include "common/testsupport/window/layoutcheck.h"
#include "common/testsupport/window/polling.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using brownsim::MeasurementsWindow;
using brownsim::TForm1;

namespace {

std::uint32_t fixedSeed() { return 20261222u; }

bool sameRecords(const brownsim::ParticleTable &a, const brownsim::ParticleTable &b, int count)
{
    for (int i = 1; i <= count; ++i) {
        const brownsim::TParticle &p = a.Particles(i);
        const brownsim::TParticle &q = b.Particles(i);
        if (p.PosX != q.PosX || p.PosY != q.PosY || p.StepX != q.StepX || p.StepY != q.StepY)
            return false;
    }
    return true;
}

} // namespace

class BrownsimMeasurementsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&fixedSeed);
        form = std::make_unique<TForm1>(*table);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    void ctrlMTogglesATitledWindowOfItsOwn()
    {
        QVERIFY(!form->Measurements());
        QTest::keyClick(form->Edit3, Qt::Key_M, Qt::ControlModifier); // from a box: no box takes Ctrl+M
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Измерения — Броуновское движение"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("15")); // the box took no key

        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
        QCOMPARE(form->Measurements(), window); // kept for next time
    }

    void ctrlMFromTheMeasurementsWindowHidesIt()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), form.get()); // back to the animation, where Ctrl+M opens it again
        QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window->SaveButton, Qt::Key_M, Qt::ControlModifier); // from any of its widgets
        QVERIFY(!window->isVisible());
    }

    void opensBesideTheMainWindowClearOfItsDrawing()
    {
        form->move(400, 0); // 400 px free on its left, on the 800 x 600 screen
        QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(400, 0));
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect drawing(form->PaintBox->mapToGlobal(QPoint(0, 0)), form->PaintBox->size());
        QCOMPARE(WhereItCovers(window, drawing), QString());
        const QRect frame = window->frameGeometry();
        // Where it was left it shows again.
        window->move(frame.topLeft() + QPoint(0, 10));
        form->ToggleMeasurements();
        form->ToggleMeasurements();
        QTRY_COMPARE(window->frameGeometry().topLeft(), frame.topLeft() + QPoint(0, 10));
    }

    void nothingIsCutAtAnySize_data() { AddMeasurementsWindowSizes(); }
    void nothingIsCutAtAnySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, narrow);
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        window->Refresh();
        QCOMPARE(WhatIsCutAtSize(window, size, narrow), QString());
    }

    void plotsAreFedDuringARunAndFrozenByStop()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("200"));
        int passesAtStop = 0;
        int refreshesAtStop = 0;
        WhenTrue([&] { return window->Series().Passes() >= 30; },
                 [&] {
                     refreshesAtStop = window->Refreshes();
                     passesAtStop = window->Series().Passes();
                     form->Button2Click();
                 });
        form->Button1Click();

        QCOMPARE(window->Series().Count(), 200);
        // Stop ends the run at the end of its pass, which is the last recorded.
        QVERIFY(window->Series().Passes() - passesAtStop <= 1);
        QVERIFY(!window->Series().Recording());
        QVERIFY(window->Refreshes() > refreshesAtStop);
        const Curve &msd = window->MsdPlot->CurveAt(MeasurementsWindow::MsdCurve);
        QCOMPARE(msd.points.size(), window->Series().Passes() + 1);
        QCOMPARE(msd.points.front(), QPointF(0, 0));
        QCOMPARE(msd.points.back().y(), window->Series().Msd().back());
        QVERIFY(!window->HistogramPlot->CurveAt(MeasurementsWindow::HistogramXCurve).points.isEmpty());
        // 200 particles fly from wall to wall: no D, no fitted line, no Gaussian.
        QCOMPARE(window->DiffusionLabel->text(), QStringLiteral("D: диффузионный участок не виден"));
        QVERIFY(window->MsdPlot->CurveAt(MeasurementsWindow::DiffusiveCurve).points.isEmpty());
        QVERIFY(window->HistogramPlot->CurveAt(MeasurementsWindow::GaussianCurve).points.isEmpty());
        QVERIFY(window->HistogramPlot->Title().contains(QStringLiteral("диффузионный участок не виден")));

        // Frozen: nothing more is recorded or drawn until a new start.
        const int passes = window->Series().Passes();
        const int refreshes = window->Refreshes();
        window->PassDone();
        QCOMPARE(window->Series().Passes(), passes);
        QCOMPARE(window->Refreshes(), refreshes);
    }

    void plotsRedrawAtMostTenTimesASecond()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("2"));
        QElapsedTimer clock;
        int refreshesAtStart = 0;
        WhenTrue([&] { return window->Series().Passes() >= 1; },
                 [&] {
                     clock.start();
                     refreshesAtStart = window->Refreshes();
                 });
        WhenTrue([&] { return clock.isValid() && clock.elapsed() >= 1000; }, [&] { form->Button2Click(); });
        form->Button1Click();
        const int refreshes = window->Refreshes() - refreshesAtStart;
        QVERIFY2(window->Series().Passes() > 50, "two particles pass far more often than ten times a second");
        // At most one per 100 ms, plus the last one at Stop.
        QVERIFY2(refreshes <= 1 + clock.elapsed() / MeasurementsWindow::RefreshIntervalMs + 1,
                 qPrintable(QString::number(refreshes)));
        QVERIFY(refreshes >= 5);
    }

    void eachStartBeginsANewSeriesNestedOrNot()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("50"));
        int passesBeforeNesting = 0;
        int passesOfInner = -1;
        WhenTrue([&] { return window->Series().Passes() >= 20; },
                 [&] {
                     passesBeforeNesting = window->Series().Passes();
                     form->Edit3->setText(QStringLiteral("30"));
                     WhenTrue([&] { return window->Series().Passes() >= 5 && window->Series().Count() == 30; },
                              [&] {
                                  passesOfInner = window->Series().Passes();
                                  form->Button2Click();
                              });
                     form->Button1Click(); // nested in the outer run
                 });
        form->Button1Click();
        QVERIFY(passesBeforeNesting >= 20);
        QCOMPARE(window->Series().Count(), 30);
        QVERIFY(passesOfInner >= 5);
        QVERIFY(window->Series().Passes() < passesBeforeNesting); // a new series, not the outer one's
        QCOMPARE(window->Series().Msd().front(), 0.0);

        // A later start begins afresh too.
        WhenTrue([&] { return window->Series().Passes() >= 2; }, [&] { form->Button2Click(); });
        form->Button1Click();
        QVERIFY(window->Series().Passes() <= 3);
    }

    void openedDuringARunMeasuresFromTheNextPass()
    {
        form->Edit3->setText(QStringLiteral("40"));
        WhenTrue([&] { return form->RunDepth() == 1; },
                 [&] {
                     form->ToggleMeasurements();
                     WhenTrue([&] { return form->Measurements()->Series().Passes() >= 3; },
                              [&] { form->Button2Click(); });
                 });
        form->Button1Click();
        const brownsim::Measurements &series = form->Measurements()->Series();
        QCOMPARE(series.Count(), 40);
        QVERIFY(series.Passes() >= 3);
        QCOMPARE(series.Msd().front(), 0.0);
    }

    void pickingOnTheMapFollowsThatParticle()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        form->Edit3->setText(QStringLiteral("20"));
        WhenTrue([&] { return window->Series().Passes() >= 1; }, [&] { form->Button2Click(); });
        form->Button1Click();
        QCOMPARE(window->Series().Tracer(), 1);
        const brownsim::TParticle &seven = table->Particles(7);
        const QPoint at = window->Map->ToMap(seven.PosX, seven.PosY).toPoint();
        QCOMPARE(window->Map->ParticleAt(at), 7);
        QTest::mouseClick(window->Map, Qt::LeftButton, {}, at);
        QCOMPARE(window->Series().Tracer(), 7);
        QCOMPARE(window->Series().TracerPath().size(), 1u);
        QCOMPARE(window->Series().TracerPath().front().X, seven.PosX);
    }

    void logAxesToggle()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(!window->MsdPlot->XAxis().log);
        window->LogAxes->setChecked(true);
        QVERIFY(window->MsdPlot->XAxis().log && window->MsdPlot->YAxis().log);
        window->LogAxes->setChecked(false);
        QVERIFY(!window->MsdPlot->YAxis().log);
    }

    void csvHasAHeaderAndARowPerPass()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("10"));
        WhenTrue([&] { return window->Series().Passes() >= 4; }, [&] { form->Button2Click(); });
        form->Button1Click();
        const QString csv = window->Csv();
        const QStringList sections = csv.split(QStringLiteral("\n\n"));
        QCOMPARE(sections.size(), 3);
        QStringList lines = sections[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header block: the settings and what the window derived from them.
        QMap<QString, QString> header;
        while (!lines.isEmpty() && lines.front().startsWith(QLatin1Char('#'))) {
            const QString line = lines.takeFirst().mid(1).trimmed();
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0)
                header.insert(line.left(colon), line.mid(colon + 2));
        }
        QCOMPARE(header.value(QStringLiteral("program")), QStringLiteral("brownsim"));
        QCOMPARE(header.value(QStringLiteral("radius_px")), QStringLiteral("5"));
        QCOMPARE(header.value(QStringLiteral("max_speed_px_per_pass")), QStringLiteral("5"));
        QCOMPARE(header.value(QStringLiteral("particles")), QStringLiteral("10"));
        QCOMPARE(header.value(QStringLiteral("passes")).toInt(), window->Series().Passes());
        QCOMPARE(header.value(QStringLiteral("diffusive_range_passes")), QStringLiteral("none")); // a few passes
        QCOMPARE(header.value(QStringLiteral("diffusion_coefficient_px2_per_pass")), QStringLiteral("none"));
        QCOMPARE(header.value(QStringLiteral("collisions")).toLongLong(), window->Series().Collisions());
        QCOMPARE(header.value(QStringLiteral("step_exchanges")).toLongLong(), window->Series().Exchanges());
        QVERIFY(header.contains(QStringLiteral("collision_rate_per_particle_per_pass")));
        QVERIFY(header.contains(QStringLiteral("mean_free_path_px")));
        QCOMPARE(lines.front(),
                 QStringLiteral("pass,msd_px2,ballistic_px2,diffusive_px2,exchanges,collisions,tracer,tracer_x_px,"
                                "tracer_y_px"));
        QCOMPARE(lines.size(), window->Series().Passes() + 2);
        const QStringList first = lines[1].split(QLatin1Char(','));
        QCOMPARE(first.size(), 9);
        QCOMPARE(first[0], QStringLiteral("0"));
        QCOMPARE(first[1], QStringLiteral("0"));
        QCOMPARE(first[6], QStringLiteral("1"));
        const QStringList last = lines.back().split(QLatin1Char(','));
        QCOMPARE(last[0].toInt(), window->Series().Passes());
        QCOMPARE(last[1].toDouble(), window->Series().Msd().back());
        QCOMPARE(last[3], QString()); // no fitted line where nothing was fitted
        QCOMPARE(last[4].toLongLong(), window->Series().ExchangesPerPass().back());
        QCOMPARE(last[5].toLongLong(), window->Series().CollisionsPerPass().back());
        QCOMPARE(last[7].toInt(), table->Particles(1).PosX);

        // The histograms: every particle in one bin of whole pixels, bins end to end.
        for (int axis = 0; axis < 2; ++axis) {
            const QStringList bins = sections[1 + axis].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(bins.front(), axis == 0 ? QStringLiteral("dx_low_px,dx_high_px,particles")
                                             : QStringLiteral("dy_low_px,dy_high_px,particles"));
            int counted = 0;
            for (qsizetype k = 1; k < bins.size(); ++k) {
                const QStringList row = bins[k].split(QLatin1Char(','));
                QCOMPARE(row.size(), 3);
                QVERIFY(row[0].toInt() <= row[1].toInt());
                if (k > 1)
                    QCOMPARE(row[0].toInt(), bins[k - 1].split(QLatin1Char(','))[1].toInt() + 1);
                counted += row[2].toInt();
            }
            QCOMPARE(counted, window->Series().Count());
        }

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("run.csv"));
        QVERIFY(window->SaveCsvTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), window->Csv());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("run.csv")});

        QTest::mouseClick(window->CopyButton, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), window->Csv());
    }

    void labelsThatGrowMoveNeitherTheWindowNorItsPlots()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto geometries = [window] {
            return QList<QRect>{window->geometry(), window->MsdPlot->geometry(), window->HistogramPlot->geometry(),
                                window->ExchangePlot->geometry(), window->Map->geometry()};
        };
        const QList<QRect> before = geometries();
        // Each label's longest text, with numbers as long as they get: within
        // the two lines each keeps, at the narrowest the window opens at.
        const QString longer = QStringLiteral("D = 2.1346 ± 0.0412 px²/проход (подгонка по проходам 123456–7890123)");
        for (SteadyLabel *label : {window->DiffusionLabel, window->ExchangeLabel, window->CollisionLabel}) {
            label->setText(longer);
            QCoreApplication::processEvents();
            window->layout()->activate();
            QCOMPARE(geometries(), before);
        }
        // A label that grows without a space to wrap at is cut, not widened.
        window->ExchangeLabel->setText(QString(400, QLatin1Char('8')));
        QCoreApplication::processEvents();
        window->layout()->activate();
        QCOMPARE(geometries(), before);
    }

    void theFittedLinesAndTheGaussianAreDrawnAsMeasured()
    {
        // 10000 particles, diffusive from the first passes: the window over
        // the table alone, fed pass by pass.
        auto many = brownsim::ScatteredTable({.count = 10000, .seed = 11});
        MeasurementsWindow window(*many);
        window.RunStarted(840, 568);
        for (int pass = 0; pass < 200; ++pass) {
            brownsim::RunPasses(*many, 1);
            window.PassDone();
        }
        window.Refresh();
        const brownsim::DiffusionFit fit = window.Series().FitDiffusion();
        QVERIFY(fit.Valid);
        QCOMPARE(fit.Last, 200);
        QVERIFY2(window.DiffusionLabel->text().startsWith(QStringLiteral("D = "))
                     && window.DiffusionLabel->text().contains(QStringLiteral(" ± ")),
                 qPrintable(window.DiffusionLabel->text()));

        // The line 4Dt + b over the fitted range, as fitted.
        const QList<QPointF> &line = window.MsdPlot->CurveAt(MeasurementsWindow::DiffusiveCurve).points;
        QVERIFY(!line.isEmpty());
        QCOMPARE(line.front().x(), double(fit.First));
        QCOMPARE(line.back().x(), double(fit.Last));
        for (const QPointF &p : line)
            QCOMPARE(p.y(), brownsim::FittedMsd(fit, p.x()));
        const QList<QPointF> &ballistic = window.MsdPlot->CurveAt(MeasurementsWindow::BallisticCurve).points;
        QCOMPARE(ballistic.at(1).y(), brownsim::BallisticMsd(window.Series().MeanSquaredStep(), ballistic.at(1).x()));

        // Both histograms in the same bins, the Gaussian scaled to them.
        const QList<QPointF> &xs = window.HistogramPlot->CurveAt(MeasurementsWindow::HistogramXCurve).points;
        const QList<QPointF> &ys = window.HistogramPlot->CurveAt(MeasurementsWindow::HistogramYCurve).points;
        QCOMPARE(xs.size(), ys.size());
        for (qsizetype k = 0; k < xs.size(); ++k)
            QCOMPARE(xs[k].x(), ys[k].x());
        const brownsim::DisplacementHistograms h = window.Series().Displacements(*many);
        const QList<QPointF> &gaussian = window.HistogramPlot->CurveAt(MeasurementsWindow::GaussianCurve).points;
        QVERIFY(!gaussian.isEmpty());
        double peak = 0;
        for (const QPointF &p : gaussian)
            peak = std::max(peak, p.y());
        const double expected = brownsim::GaussianCount(fit.D, 200, 10000, double(h.Width), 0);
        QVERIFY2(std::abs(peak - expected) < 0.01 * expected, qPrintable(QString::number(peak)));
        QCOMPARE(window.HistogramPlot->Title(), QStringLiteral("Распределение смещений"));

        // The CSV says what the window shows.
        const QString csv = window.Csv();
        QVERIFY(csv.contains(QStringLiteral("# diffusive_range_passes: %1-%2\n").arg(fit.First).arg(fit.Last)));
        QVERIFY(csv.contains(QStringLiteral("# diffusion_coefficient_px2_per_pass: %1\n").arg(fit.D, 0, 'g', 10)));

        // Once the walls bend the MSD the range closes; the Gaussian of a D
        // from before is not drawn over displacements the walls bound.
        while (window.Series().FitDiffusion().Last == window.Series().Passes() && window.Series().Passes() < 2000) {
            brownsim::RunPasses(*many, 1);
            window.PassDone();
        }
        brownsim::RunPasses(*many, 1);
        window.PassDone();
        window.Refresh();
        QVERIFY(window.Series().FitDiffusion().Valid);
        QVERIFY(window.Series().FitDiffusion().Last < window.Series().Passes());
        QVERIFY(window.HistogramPlot->CurveAt(MeasurementsWindow::GaussianCurve).points.isEmpty());
        QVERIFY(window.HistogramPlot->Title().contains(QStringLiteral("стенки")));
    }

    void aFailedSaveSaysSoAndLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/run.csv");
        QTest::newRow("a folder in the way") << QStringLiteral("taken");
        QTest::newRow("a name with markup") << QStringLiteral("no/<b>such</b><img src=x>/run.csv");
    }
    void aFailedSaveSaysSoAndLeavesNothingBehind()
    {
        QFETCH(QString, name);
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("taken")));
        QFile kept(folder.filePath(QStringLiteral("taken/keep")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        WhenDialogOpens([&](QMessageBox *box) {
            text = box->text();
            format = box->textFormat();
            box->accept();
        });
        QVERIFY(!window->SaveCsvTo(folder.filePath(name)));
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось записать файл")), qPrintable(text));
        QCOMPARE(format, Qt::PlainText); // the name as typed
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("taken/keep"))));
    }

    void measuringChangesNeitherTheSimulationNorTheMainWindow()
    {
        // Two windows over tables scattered alike, one measured: after 300
        // passes each particle and each pixel are the same.
        constexpr int Count = 300;
        auto other = brownsim::ScatteredTable({.count = Count, .seed = 77});
        table = brownsim::ScatteredTable({.count = Count, .seed = 77});
        form = std::make_unique<TForm1>(*table);
        TForm1 plain(*other);
        form->show();
        plain.show();
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        window->RunStarted(form->PaintBox->width(), form->PaintBox->height());
        for (int pass = 0; pass < 300; ++pass) {
            form->AnimatePass(Count);
            window->PassDone();
            plain.AnimatePass(Count);
        }
        window->RunEnded();
        QCOMPARE(window->Series().Passes(), 300);
        QVERIFY(sameRecords(*table, *other, Count));
        QCOMPARE(form->grab().toImage(), plain.grab().toImage());
    }

private:
    std::unique_ptr<brownsim::ParticleTable> table;
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    brownsim::Application app(argc, argv);
    BrownsimMeasurementsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "measurementswindow_test.moc"
