/*
 * Checks the measurements window against the simulation it measures: opening and hiding, recording
 * a run pass by pass, pausing and stepping, fitting a diffusion coefficient, and writing CSV.
 * Tests that go through the main form press Start with Button1Click, which returns only once the
 * run has ended, so whatever must happen during the run is queued beforehand with WhenTrue or
 * inTurn and carried out from the event loop. Results are gathered in local variables and judged
 * after Start returns. The fitting tests do without the form: they build the window over a
 * scattered table and call RunStarted, RunPasses, PassDone and Refresh themselves. Fixed seeds
 * make the particles repeatable, which the exact comparisons of tables and series depend on.
 */
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/scatteredtable.h"
#include "brownsim/tests/settableclock.h"
#include "brownsim/tracermap.h"
#include "brownsim/unit1.h"
#include "common/plotwidget.h"
#include "common/steadylabel.h"
#include "common/testsupport/window/csvtext.h"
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
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

using brownsim::MeasurementsWindow;
using brownsim::TForm1;

namespace {

// A clock that stands still, so the form scatters its particles alike each time. The pausing test
// passes the same number to ScatteredTable as its seed and so gets the very table the form started
// from; a clock that moved would break that comparison.
std::uint32_t fixedSeed() { return 20261222u; }

// Exact comparison of positions and steps, without tolerance: one pass more or less, or one
// collision resolved differently, is enough to make it false.
bool sameRecords(const brownsim::ParticleTable &a, const brownsim::ParticleTable &b, int count)
{
    // Particles are numbered from 1, so count itself is included. Records past count are not
    // looked at.
    for (int i = 1; i <= count; ++i) {
        const brownsim::TParticle &p = a.Particles(i);
        const brownsim::TParticle &q = b.Particles(i);
        if (p.PosX != q.PosX || p.PosY != q.PosY || p.StepX != q.StepX || p.StepY != q.StepY)
            return false;
    }
    return true;
}

using Step = std::pair<std::function<bool()>, std::function<void()>>;

// Runs each step from the event loop in turn, each once its condition holds
// and the one before it has begun.
void inTurn(std::shared_ptr<std::vector<Step>> steps, std::size_t k = 0)
{
    // Past the last step the chain ends, and nothing more is queued.
    if (k >= steps->size())
        return;
    // The closure holds its own copy of the shared pointer, so the steps outlive the call that
    // queued them. The next step is queued before this one acts: in
    // whilePausedStopStartAndHidingWorkAsEver the second step presses Start, and only the last one
    // presses Stop. Acting first would leave that nested run with nobody to stop it.
    WhenTrue((*steps)[k].first, [steps, k] {
        inTurn(steps, k + 1); // first: a step may be a Start, returning only when its run ends
        (*steps)[k].second();
    });
}

// Each particle's position and step, to compare.
std::vector<std::array<std::int32_t, 4>> recordsOf(const brownsim::ParticleTable &table, int count)
{
    // Copied values, not references into the table, so a snapshot stays as it was while the run
    // moves on. Particle i lands at index i - 1.
    std::vector<std::array<std::int32_t, 4>> records;
    for (int i = 1; i <= count; ++i) {
        const brownsim::TParticle &p = table.Particles(i);
        records.push_back({p.PosX, p.PosY, p.StepX, p.StepY});
    }
    return records;
}

} // namespace

// Qt Test calls init before each test function and each data row, and cleanup after it, so no
// window, pause or series is carried from one test to the next. A slot whose name ends in _data
// supplies the rows for the slot of the same name.
class BrownsimMeasurementsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Builds the table first, since the form is constructed on it, and fixes the clock before the
    // form exists, so that nothing the form does can see another time. Waiting for the form to be
    // active matters to the tests that send it keys or compare the active window.
    void init()
    {
        table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&fixedSeed);
        form = std::make_unique<TForm1>(*table);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // The form goes while the table it was built on is still there. The table itself stays until
    // the next init replaces it.
    void cleanup() { form.reset(); }

    // The window is made on the first toggle, so the pointer is null before it. Comparing the
    // pointer again after the second toggle shows that the window was hidden and not destroyed,
    // which is what lets it keep its series and position.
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

        // Opening the measurements window may have taken the activation with it, so the form is
        // made active again before it gets the key.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
        QCOMPARE(form->Measurements(), window); // kept for next time
    }

    // The same key has to work from both windows, or a user who opened the measurements could not
    // dismiss them without going back to the form.
    void ctrlMFromTheMeasurementsWindowHidesIt()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        // Activation arrives through the event loop some time after the window is shown, so it is
        // polled for and not checked once.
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

    // The first opening picks a place by itself; later ones must respect where the user moved the
    // window.
    void opensBesideTheMainWindowClearOfItsDrawing()
    {
        form->move(400, 0); // 400 px free on its left, on the 800 x 600 screen
        QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(400, 0));
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The drawing is only part of the form, so its rectangle is taken in screen coordinates,
        // the ones in which a separate window can be compared with it.
        const QRect drawing(form->PaintBox->mapToGlobal(QPoint(0, 0)), form->PaintBox->size());
        // An empty answer means that no part of the drawing is covered; otherwise the text lands
        // in the failure message.
        QCOMPARE(WhereItCovers(window, drawing), QString());
        const QRect frame = window->frameGeometry();
        // Where it was left it shows again.
        window->move(frame.topLeft() + QPoint(0, 10));
        // The first call hides the window and the second shows it again. The 10 px move makes the
        // remembered place differ from the one chosen at first opening, so a window placed afresh
        // would fail here.
        form->ToggleMeasurements();
        form->ToggleMeasurements();
        QTRY_COMPARE(window->frameGeometry().topLeft(), frame.topLeft() + QPoint(0, 10));
    }

    // The sizes come from a helper in the shared test support, each with a flag saying whether it
    // counts as narrow.
    void nothingIsCutAtAnySize_data() { AddMeasurementsWindowSizes(); }
    void nothingIsCutAtAnySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, narrow);
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        // Refreshed with no run behind it, so the layout is judged with the texts the window shows
        // when there is nothing to measure.
        window->Refresh();
        QCOMPARE(WhatIsCutAtSize(window, size, narrow), QString());
    }

    // Follows one run from Start to Stop: the series grows with the passes, one last redraw comes
    // at the end, and after that the window ignores further passes.
    void plotsAreFedDuringARunAndFrozenByStop()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("200"));
        int passesAtStop = 0;
        int refreshesAtStop = 0;
        // Queued before Start is pressed, because Button1Click below does not return until this
        // action has pressed Stop. The locals captured by reference are still alive then, as the
        // run happens inside this function.
        WhenTrue([&] { return window->Series().Passes() >= 30; },
                 [&] {
                     // Both counters are read before Stop is pressed, so the checks after the run
                     // can tell what happened between the press and the end of the run.
                     refreshesAtStop = window->Refreshes();
                     passesAtStop = window->Series().Passes();
                     form->Button2Click();
                 });
        form->Button1Click();

        QCOMPARE(window->Series().Count(), 200);
        // Stop ends the run at the end of its pass, which is the last recorded.
        QVERIFY(window->Series().Passes() - passesAtStop <= 1);
        QVERIFY(!window->Series().Recording());
        // At least one redraw must follow Stop. Redraws are limited in rate, so without a final
        // one the plots could be left showing a pass earlier than the last recorded.
        QVERIFY(window->Refreshes() > refreshesAtStop);
        const Curve &msd = window->MsdPlot->CurveAt(MeasurementsWindow::MsdCurve);
        // The curve has a point for pass 0 as well, where the displacement is zero: a run of 30
        // passes gives 31 points, at 0 to 30.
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
        // Called by hand after the run has ended: neither the series nor the redraw counter may
        // move.
        window->PassDone();
        QCOMPARE(window->Series().Passes(), passes);
        QCOMPARE(window->Refreshes(), refreshes);
    }

    // Passes come far faster than a screen needs them, so recording and drawing are counted apart:
    // each pass is recorded, but the plots are redrawn on a time limit.
    void plotsRedrawAtMostTenTimesASecond()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("2"));
        QElapsedTimer clock;
        int refreshesAtStart = 0;
        // Time is counted from the first recorded pass and not from the press of Start, so that
        // setting up the run is not part of the measured second.
        WhenTrue([&] { return window->Series().Passes() >= 1; },
                 [&] {
                     clock.start();
                     refreshesAtStart = window->Refreshes();
                 });
        // Both conditions are polled from the start, and this one may be asked before the clock
        // runs. The elapsed time of a timer never started is undefined, hence the isValid check in
        // front of it.
        WhenTrue([&] { return clock.isValid() && clock.elapsed() >= 1000; }, [&] { form->Button2Click(); });
        form->Button1Click();
        const int refreshes = window->Refreshes() - refreshesAtStart;
        // Guards the upper bound below: with few passes, few redraws would prove nothing about the
        // limit.
        QVERIFY2(window->Series().Passes() > 50, "two particles pass far more often than ten times a second");
        // At most one per 100 ms, plus the last one at Stop.
        QVERIFY2(refreshes <= 1 + clock.elapsed() / MeasurementsWindow::RefreshIntervalMs + 1,
                 qPrintable(QString::number(refreshes)));
        // The lower bound catches a window that only redraws at Stop. About ten redraws fit into
        // the second, so five still passes on a machine running at half that rate.
        QVERIFY(refreshes >= 5);
    }

    // Pressing Start during a run starts another inside it. The window must then measure the inner
    // run alone, from zero and with its own particle count.
    void eachStartBeginsANewSeriesNestedOrNot()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        form->Edit3->setText(QStringLiteral("50"));
        int passesBeforeNesting = 0;
        // Stays -1 if the inner action never runs, which the check for at least 5 passes then
        // reports.
        int passesOfInner = -1;
        WhenTrue([&] { return window->Series().Passes() >= 20; },
                 [&] {
                     passesBeforeNesting = window->Series().Passes();
                     form->Edit3->setText(QStringLiteral("30"));
                     // The particle count is part of the condition because the outer series
                     // already has 20 passes or more: a test for 5 passes alone would hold at
                     // once, before the inner run began. This too is queued before the nested
                     // Start, which does not return until the inner run is over.
                     WhenTrue([&] { return window->Series().Passes() >= 5 && window->Series().Count() == 30; },
                              [&] {
                                  passesOfInner = window->Series().Passes();
                                  form->Button2Click();
                              });
                     form->Button1Click(); // nested in the outer run
                 });
        // Returns after a single Button2Click, made inside the inner run: one Stop ends the outer
        // run as well.
        form->Button1Click();
        QVERIFY(passesBeforeNesting >= 20);
        QCOMPARE(window->Series().Count(), 30);
        QVERIFY(passesOfInner >= 5);
        // The inner run is stopped soon after its 5th pass, while the outer had reached at least
        // 20. A series that went on counting across the nested Start would be above that number.
        QVERIFY(window->Series().Passes() < passesBeforeNesting); // a new series, not the outer one's
        QCOMPARE(window->Series().Msd().front(), 0.0);

        // A later start begins afresh too.
        WhenTrue([&] { return window->Series().Passes() >= 2; }, [&] { form->Button2Click(); });
        form->Button1Click();
        // The series left by the nested run stood at 5 passes or more, so a bound of 3 tells a
        // fresh series from one that was continued.
        QVERIFY(window->Series().Passes() <= 3);
    }

    // The window does not exist when the run begins, so it cannot have been told of the start. It
    // has to take up the run in progress, with its particle count, and measure displacements from
    // the moment it opened.
    void openedDuringARunMeasuresFromTheNextPass()
    {
        form->Edit3->setText(QStringLiteral("40"));
        // A depth of 1 means the run is under way. The wait for passes is queued inside this
        // action because there is no window to ask before the toggle.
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
        // The first value is zero because the window takes the positions it finds as the origin,
        // not those from before it opened.
        QCOMPARE(series.Msd().front(), 0.0);
    }

    // There are five places for tracers, numbered from 0. The test fills them, overflows them,
    // frees one and refills it, then tries entries that name no particle, and at the end checks
    // that only the valid picks have left a mark.
    void upToFiveTracersArePickedOnTheMapOrByNumber()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        form->Edit3->setText(QStringLiteral("20"));
        // One short run gives the particles positions and then leaves them still, so a point
        // worked out from the table is still right when the click arrives.
        WhenTrue([&] { return window->Series().Passes() >= 1; }, [&] { form->Button2Click(); });
        form->Button1Click();
        // Held by reference, so the picks made below show up in it without asking the window
        // again.
        const auto &tracers = window->Series().Tracers();
        QCOMPARE(tracers[0].Particle, 1);
        const auto clickOn = [&](int i) {
            const brownsim::TParticle &p = table->Particles(i);
            const QPoint at = window->Map->ToMap(p.PosX, p.PosY).toPoint();
            // Makes sure the map finds particle i at this point and not a neighbour drawn over it.
            // A failed QCOMPARE returns from the lambda only: the test is marked as failed, but
            // goes on.
            QCOMPARE(window->Map->ParticleAt(at), i);
            QTest::mouseClick(window->Map, Qt::LeftButton, {}, at);
        };
        // Return in the box must do the same as the button beside it, which is clicked directly
        // once below.
        const auto enter = [&](const QString &number) {
            window->TracerBox->setText(number);
            QTest::keyClick(window->TracerBox, Qt::Key_Return);
        };

        clickOn(7);
        QCOMPARE(tracers[1].Particle, 7);
        // A new tracer has a path of one point, where the particle stands now. Passes made before
        // it was picked are not filled in.
        QCOMPARE(tracers[1].Path.size(), 1u);
        QCOMPARE(tracers[1].Path.front().X, table->Particles(7).PosX);
        QCOMPARE(window->Map->Note(), QStringLiteral("Частица 7 отмечена"));
        enter(QStringLiteral("12"));
        QTest::mouseClick(window->TraceButton, Qt::LeftButton); // the same number again: released
        QCOMPARE(window->Series().TracerPlace(12), -1);
        QCOMPARE(window->Map->Note(), QStringLiteral("С частицы 12 метка снята"));
        // Places are taken from the lowest free one: with 1 and 7 in places 0 and 1, these three
        // go to 2, 3 and 4. The blanks around 13 show that the entry is trimmed before it is read.
        for (const QString &number : {QStringLiteral("12"), QStringLiteral(" 13 "), QStringLiteral("14")})
            enter(number);
        QCOMPARE(window->Series().TracerPlace(14), 4);
        clickOn(15); // a sixth
        QCOMPARE(window->Series().TracerPlace(15), -1);
        QCOMPARE(window->Map->Note(), QStringLiteral("Уже 5 меченых частиц: щелчком по меченой снимите с неё метку"));
        // Clicking a marked particle releases it, which frees place 1 in the middle. The others do
        // not move up, so they keep their colours.
        clickOn(7); // released, and its place taken by the next
        QCOMPARE(window->Series().TracerPlace(7), -1);
        clickOn(15);
        QCOMPARE(window->Series().TracerPlace(15), 1);

        // What is not a particle's number is said so, and changes nothing.
        const QList<std::pair<QString, QString>> bad{
            {QStringLiteral("abc"), QStringLiteral("'abc' — не номер частицы (целое от 1 до 20)")},
            {QStringLiteral("-3"), QStringLiteral("'-3' — не номер частицы (целое от 1 до 20)")},
            {QString(), QStringLiteral("'' — не номер частицы (целое от 1 до 20)")},
            {QStringLiteral("99999999999999999999"),
             QStringLiteral("'9999999999999999…' — не номер частицы (целое от 1 до 20)")},
            {QStringLiteral("21"), QStringLiteral("Частицы 21 нет: номера от 1 до 20")},
            {QStringLiteral("0"), QStringLiteral("Частицы 0 нет: номера от 1 до 20")},
        };
        // Text that is no number, a negative, an empty box and a number too long to read get one
        // wording; whole numbers outside 1 to 20 get another. A long entry is quoted cut short, so
        // that it cannot stretch the note.
        for (const auto &[number, said] : bad) {
            enter(number);
            QCOMPARE(window->Map->Note(), said);
        }
        QList<int> traced;
        for (const brownsim::Tracer &tracer : tracers)
            traced.append(tracer.Particle);
        // In order of place, not of number: 15 stands second because it took the place 7 had left.
        QCOMPARE(traced, (QList<int>{1, 15, 12, 13, 14}));

        // The map draws each path in its place's colour.
        window->Refresh();
        const QImage map = window->Map->grab().toImage();
        for (int k = 0; k < brownsim::MaxTracers; ++k) {
            const brownsim::PathPoint at = tracers[static_cast<std::size_t>(k)].Path.back();
            // The grabbed image is in device pixels while ToMap answers in widget coordinates, so
            // the point is scaled before the pixel is read. On a screen with a ratio of 2, map
            // point (10, 20) is pixel (20, 40).
            const QPoint dot = window->Map->ToMap(at.X, at.Y).toPoint() * map.devicePixelRatio();
            QCOMPARE(map.pixelColor(dot), brownsim::TracerMap::TracerColour(k));
        }
    }

    void aPausedAndSteppedRunIsTheRunLeftRunning()
    {
        // Paused with Space, stepped three times (by the button, then twice
        // by the key before the loop looks), continued with Space and
        // stopped: the table and every series are those of a run of as many
        // passes never paused.
        constexpr int Count = 300;
        form->Edit3->setText(QString::number(Count));
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        // The keys below are sent to this window, so the test waits until it is the active one.
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(window->PauseButton->toolTip().contains(QStringLiteral("Пробел")));
        QVERIFY(window->StepButton->toolTip().contains(QStringLiteral("→")));
        QVERIFY(!window->PauseButton->isEnabled() && !window->StepButton->isEnabled()); // no run to pause
        const auto passes = [window] { return window->Series().Passes(); };
        QElapsedTimer clock;
        int pausedAt = -1;
        // Collected inside the steps and judged after the run: a QVERIFY failing inside a step
        // would only leave that step, and the run would go on.
        bool heldStill = true;
        std::vector<std::array<std::int32_t, 4>> held;
        QList<int> afterSteps;
        // Holds once ms milliseconds have passed since the clock was last started, so the step
        // before a hold has to restart the clock.
        const auto holdFor = [&](int ms) { return [&, ms] { return clock.elapsed() >= ms; }; };
        // The run counts as held if no pass was added beyond the steps taken and no particle has
        // changed since the last snapshot. afterSteps has one entry per step, so with a pause at
        // pass 10 the three checks expect 10, 11 and 13 passes.
        const auto checkHeld = [&] {
            heldStill = heldStill && passes() == pausedAt + afterSteps.size() && recordsOf(*table, Count) == held;
        };
        inTurn(std::make_shared<std::vector<Step>>(std::vector<Step>{
            {[&] { return passes() >= 10; },
             [&] {
                 QTest::keyClick(window, Qt::Key_Space);
                 clock.start();
             }},
            // The pass under way ends; then nothing moves.
            {holdFor(60),
             [&] {
                 // Read only after the hold, since a pass under way when Space was pressed is
                 // allowed to finish and be counted.
                 pausedAt = passes();
                 held = recordsOf(*table, Count);
                 clock.start();
             }},
            {holdFor(60),
             [&] {
                 checkHeld();
                 QTest::mouseClick(window->StepButton, Qt::LeftButton);
             }},
            {[&] { return passes() > pausedAt; },
             [&] {
                 afterSteps.append(passes());
                 // The snapshot is renewed after the step, so the next check compares with the
                 // positions the step produced and not with those from before it.
                 held = recordsOf(*table, Count);
                 clock.start();
             }},
            {holdFor(60),
             [&] {
                 checkHeld();
                 // Two presses with no pass between them: each has to be remembered, or the run
                 // would stop at pausedAt + 2 and the next step would wait in vain.
                 QTest::keyClick(window, Qt::Key_Right);
                 QTest::keyClick(window, Qt::Key_Right);
             }},
            {[&] { return passes() >= pausedAt + 3; },
             [&] {
                 // Appended twice on purpose, once for each of the two key presses, because
                 // checkHeld takes the length of this list as the number of steps made.
                 afterSteps.append(passes());
                 afterSteps.append(passes());
                 held = recordsOf(*table, Count);
                 clock.start();
             }},
            {holdFor(60),
             [&] {
                 checkHeld();
                 QTest::keyClick(window, Qt::Key_Space);
             }},
            {[&] { return passes() >= pausedAt + 23; }, [&] { form->Button2Click(); }},
        }));
        form->Button1Click();

        QVERIFY(pausedAt >= 10);
        QVERIFY2(heldStill, "a particle moved while paused, or a step ran more than one pass");
        // The first entry was read after one step, the other two after the third. A pause at pass
        // 10 gives 11, 13, 13.
        QCOMPARE(afterSteps, (QList<int>{pausedAt + 1, pausedAt + 3, pausedAt + 3}));
        QVERIFY(!window->Paused());
        QVERIFY(!window->PauseButton->isEnabled()); // the run is over
        const int n = passes();
        QVERIFY(n >= pausedAt + 23);

        // Rebuilds the table as the form had it at Start, from the same count and seed, then runs
        // it for n passes without a window or a pause. The drawing's size is handed over because
        // the walls the particles bounce from depend on it.
        auto unpaused = brownsim::ScatteredTable({.count = Count, .seed = fixedSeed()});
        brownsim::Measurements series;
        // Must come before the first pass: Start records the positions from which displacements
        // are measured.
        series.Start(*unpaused, form->PaintBox->width(), form->PaintBox->height());
        for (int pass = 0; pass < n; ++pass) {
            // One pass at a time, each followed by PassDone, since the series needs to see the
            // table after every single pass.
            brownsim::RunPasses(*unpaused, 1, form->PaintBox->width(), form->PaintBox->height());
            series.PassDone(*unpaused);
        }
        QVERIFY(sameRecords(*table, *unpaused, Count));
        const brownsim::Measurements &paused = window->Series();
        // Compared exactly, floating-point values included: the same passes in the same order must
        // give the same sums.
        QCOMPARE(paused.Msd(), series.Msd());
        QCOMPARE(paused.ExchangesPerPass(), series.ExchangesPerPass());
        QCOMPARE(paused.CollisionsPerPass(), series.CollisionsPerPass());
        QCOMPARE(paused.Distance(), series.Distance());
        // Turns the path into points that QCOMPARE can compare and print. Place 0 is used because
        // particle 1 is traced there from the start.
        const auto path = [](const brownsim::Measurements &m) {
            QList<QPoint> points;
            for (const brownsim::PathPoint &p : m.Tracers()[0].Path)
                points.append({p.X, p.Y});
            return points;
        };
        QCOMPARE(path(paused), path(series));
    }

    // Walks through what a user may do during a pause. The order matters: the nested Start comes
    // while the outer run is paused, and the single Stop at the end has to bring both runs down
    // while the inner one is paused.
    void whilePausedStopStartAndHidingWorkAsEver()
    {
        form->Edit3->setText(QStringLiteral("40"));
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        const auto passes = [window] { return window->Series().Passes(); };
        QTRY_COMPARE(QApplication::activeWindow(), window);
        int depthInside = 0;
        int passesOfNested = -1;
        bool movedAfterHiding = false;
        bool spaceTyped = false;
        std::vector<std::array<std::int32_t, 4>> held;
        inTurn(std::make_shared<std::vector<Step>>(std::vector<Step>{
            // In a box Space is typed, not taken for the pause.
            {[&] { return passes() >= 3; },
             [&] {
                 window->FitToBox->setFocus();
                 QTest::keyClick(window->FitToBox, Qt::Key_Space);
                 // Both halves count: the run must not be paused, and the blank must have reached
                 // the box.
                 spaceTyped = !window->Paused() && window->FitToBox->text() == QStringLiteral(" ");
                 QTest::mouseClick(window->PauseButton, Qt::LeftButton);
             }},
            // A Start while paused starts a new run, which runs.
            {[&] { return window->Paused(); },
             [&] {
                 QVERIFY(window->StepButton->isEnabled());
                 QCOMPARE(window->PauseButton->text(), QStringLiteral("Продолжить"));
                 // Returns only when the nested run is over, so all the later steps are carried
                 // out inside this call.
                 form->Button1Click();
             }},
            {[&] { return form->RunDepth() == 2 && passes() >= 5; },
             [&] {
                 depthInside = form->RunDepth();
                 passesOfNested = passes();
                 window->SetPaused(true);
             }},
            // Hiding the window lets the run go on without it.
            {[&] { return window->Paused(); },
             [&] {
                 // With the window hidden there would be no button left to continue with, so
                 // hiding has to lift the pause. The snapshot taken next is what the following
                 // condition compares with.
                 window->Toggle();
                 held = recordsOf(*table, 40);
             }},
            {[&] { return recordsOf(*table, 40) != held; },
             [&] {
                 movedAfterHiding = true;
                 // Shown again, because the last steps need the window to pause once more.
                 form->ToggleMeasurements();
             }},
            // Paused again, Stop ends the run (both runs) and the window's close waits for it.
            {[&] { return window->isVisible(); }, [&] { window->SetPaused(true); }},
            {[&] { return window->Paused(); },
             [&] {
                 // The close is asked for first, while the run is paused and still going. The form
                 // may disappear only after Stop has let the run end, which the checks after
                 // Button1Click confirm.
                 form->close();
                 form->Button2Click();
             }},
        }));
        form->Button1Click();
        QVERIFY(spaceTyped);
        QCOMPARE(depthInside, 2);
        QVERIFY(passesOfNested >= 5);
        QVERIFY(movedAfterHiding);
        // Zero shows that the outer run has ended along with the nested one.
        QCOMPARE(form->RunDepth(), 0);
        QVERIFY(!form->isVisible()); // the close asked for during the run
        QVERIFY(!window->Paused());
        QVERIFY(!window->PauseButton->isEnabled());
    }

    // One box switches both axes of the plot together, so a power law shows as a straight line
    // while it is checked.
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

    // Reads the CSV back as another program would and compares it with the series and the table.
    // It has three parts separated by blank lines: the settings with the table of passes, then the
    // histogram of displacements along x, then the one along y.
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
        // A line such as "# particles: 10" becomes the entry particles with the value 10. Comment
        // lines without a colon and a blank are passed over, and the loop stops at the column
        // names.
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
        QCOMPARE(lines.front(), QStringLiteral("pass,msd_px2,ballistic_px2,diffusive_px2,exchanges,collisions,"
                                               "tracer1,tracer1_x_px,tracer1_y_px,tracer2,tracer2_x_px,tracer2_y_px,"
                                               "tracer3,tracer3_x_px,tracer3_y_px,tracer4,tracer4_x_px,tracer4_y_px,"
                                               "tracer5,tracer5_x_px,tracer5_y_px"));
        // The column names, a row for pass 0 and one for each pass: 4 passes make 6 lines.
        QCOMPARE(lines.size(), window->Series().Passes() + 2);
        const QStringList first = lines[1].split(QLatin1Char(','));
        // Six columns about the pass, then three for each of the five tracer places: 6 + 5 × 3 =
        // 21. Free places keep their columns, so the width does not depend on how many tracers are
        // picked.
        QCOMPARE(first.size(), 21);
        QCOMPARE(first[0], QStringLiteral("0"));
        QCOMPARE(first[1], QStringLiteral("0"));
        QCOMPARE(first[6], QStringLiteral("1"));
        // Columns 0 to 5 describe the pass and 6 to 8 the first tracer; from 9 on come the four
        // free places, three empty fields each.
        QCOMPARE(first.mid(9), QStringList(12, QString())); // the other places are free
        const QStringList last = lines.back().split(QLatin1Char(','));
        QCOMPARE(last[0].toInt(), window->Series().Passes());
        QCOMPARE(last[1].toDouble(), window->Series().Msd().back());
        QCOMPARE(last[3], QString()); // no fitted line where nothing was fitted
        QCOMPARE(last[4].toLongLong(), window->Series().ExchangesPerPass().back());
        QCOMPARE(last[5].toLongLong(), window->Series().CollisionsPerPass().back());
        // Column 7 is the x of the first tracer, particle 1. The run is over, so the last row has
        // to agree with the table as it stands.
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
                // Both bounds belong to the bin, so a bin one pixel wide has equal bounds. The
                // next bin begins one pixel further on: after a bin from 0 to 4 comes one starting
                // at 5.
                QVERIFY(row[0].toInt() <= row[1].toInt());
                if (k > 1)
                    QCOMPARE(row[0].toInt(), bins[k - 1].split(QLatin1Char(','))[1].toInt() + 1);
                counted += row[2].toInt();
            }
            // Each particle has one displacement per axis, so the bins of either histogram add up
            // to the particle count: nothing falls outside or is counted twice.
            QCOMPARE(counted, window->Series().Count());
        }

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("run.csv"));
        QVERIFY(window->SaveCsvTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The header carries a date, which may differ between the saved text and the one made now,
        // so that line is left out on both sides.
        QCOMPARE(WithoutDateLine(QString::fromUtf8(saved.readAll())), WithoutDateLine(window->Csv()));
        // The file must be alone in the folder, with no temporary file left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("run.csv")});

        QTest::mouseClick(window->CopyButton, Qt::LeftButton);
        QCOMPARE(WithoutDateLine(QApplication::clipboard()->text()), WithoutDateLine(window->Csv()));
    }

    // The labels change during a run. If a longer text were to change a label's size, the plots
    // would jump about while being watched.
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
            // Setting the text may only post a request for a new layout. Handling the events and
            // activating the layout carries it out now; without that the geometries would be
            // compared before they had a chance to change.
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

    // Checks the curves against the formulas themselves: the points drawn must be the values of
    // FittedMsd, BallisticMsd and GaussianCount for the fit the series gives. Then the run goes on
    // until the walls end the diffusive range.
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
        // Redraws from PassDone are limited in rate, so the last passes may not be on the plots
        // yet. An explicit Refresh brings them up to pass 200.
        window.Refresh();
        const brownsim::DiffusionFit fit = window.Series().FitDiffusion();
        QVERIFY(fit.Valid);
        // The fitted range still reaches the latest pass, which is the condition for drawing the
        // Gaussian for pass 200.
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
        // The two histograms are laid over each other, and their heights can be compared only if
        // the bins coincide.
        for (qsizetype k = 0; k < xs.size(); ++k)
            QCOMPARE(xs[k].x(), ys[k].x());
        const brownsim::DisplacementHistograms h = window.Series().Displacements(*many);
        const QList<QPointF> &gaussian = window.HistogramPlot->CurveAt(MeasurementsWindow::GaussianCurve).points;
        QVERIFY(!gaussian.isEmpty());
        double peak = 0;
        for (const QPointF &p : gaussian)
            peak = std::max(peak, p.y());
        // The expected height is the count at zero displacement after 200 passes for 10000
        // particles, in bins as wide as those drawn. One percent is allowed because the curve
        // consists of separate points, and its highest need not lie exactly at zero.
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
        // The fit as such is still valid; what has changed is that its range no longer includes
        // the pass whose displacements are shown.
        QVERIFY(window.Series().FitDiffusion().Valid);
        QVERIFY(window.Series().FitDiffusion().Last < window.Series().Passes());
        QVERIFY(window.HistogramPlot->CurveAt(MeasurementsWindow::GaussianCurve).points.isEmpty());
        QVERIFY(window.HistogramPlot->Title().contains(QStringLiteral("стенки")));
    }

    void theLineIsFittedOverThePassesChosen()
    {
        // 1000 particles, ballistic at first and diffusive from some 20
        // passes on: the window over the table alone, fed 150 passes.
        auto many = brownsim::ScatteredTable({.count = 1000, .seed = 11});
        MeasurementsWindow window(*many);
        // Shown because keys are typed into its boxes below.
        window.show();
        window.RunStarted(840, 568);
        for (int pass = 0; pass < 150; ++pass) {
            brownsim::RunPasses(*many, 1);
            window.PassDone();
        }
        // Kept to compare with later: choosing a range by hand must not alter it, and the button
        // at the end has to return to it.
        const brownsim::DiffusionFit automatic = window.Series().FitDiffusion();
        QVERIFY(automatic.Valid);
        // Both boxes filled, the last key typed into "до": what the window
        // makes of the two texts together, not of each key on the way.
        const auto type = [&](const QString &from, const QString &to) {
            window.FitFromBox->setText(from);
            window.FitToBox->setText(to.isEmpty() ? QStringLiteral("0") : to.chopped(1));
            if (to.isEmpty())
                QTest::keyClick(window.FitToBox, Qt::Key_Backspace);
            else
                QTest::keyClicks(window.FitToBox, to.right(1));
            QCOMPARE(window.FitToBox->text(), to);
        };
        const auto line = [&] { return window.MsdPlot->CurveAt(MeasurementsWindow::DiffusiveCurve).points; };
        // Finds the value of one header line. The name is preceded by two characters and followed
        // by two more, hence the 4: for fit_range, 9 letters long, the value starts 13 characters
        // after the line does. A missing name gives a null string.
        const auto header = [&](const QString &name) {
            const QString csv = window.Csv();
            const qsizetype at = csv.indexOf(QStringLiteral("# %1: ").arg(name));
            return at < 0 ? QString()
                          : csv.mid(at + name.size() + 4, csv.indexOf(QLatin1Char('\n'), at) - at - name.size() - 4);
        };

        // Typed: D, the line and the CSV follow at once.
        type(QStringLiteral("40"), QStringLiteral("100"));
        brownsim::DiffusionFit fit = window.Series().Fit();
        QCOMPARE(fit.First, 40);
        QCOMPARE(fit.Last, 100);
        QCOMPARE(fit.D, brownsim::FitOver(window.Series().Msd(), 40, 100, 1000).D);
        QCOMPARE(line().front(), QPointF(40, brownsim::FittedMsd(fit, 40)));
        QCOMPARE(line().back(), QPointF(100, brownsim::FittedMsd(fit, 100)));
        QVERIFY2(window.DiffusionLabel->text().startsWith(QStringLiteral("D = "))
                     && window.DiffusionLabel->text().contains(QStringLiteral("выбраны проходы 40–100; наклон")),
                 qPrintable(window.DiffusionLabel->text()));
        QCOMPARE(header(QStringLiteral("fit_range")), QStringLiteral("chosen 40-100"));
        QCOMPARE(header(QStringLiteral("fitted_passes")), QStringLiteral("40-100"));
        QCOMPARE(header(QStringLiteral("diffusion_coefficient_px2_per_pass")), QString::number(fit.D, 'g', 10));
        // The automatic range goes on being reported under its own name, beside the chosen one, so
        // a reader of the file can see that the two differ.
        QCOMPARE(header(QStringLiteral("diffusive_range_passes")),
                 QStringLiteral("%1-%2").arg(automatic.First).arg(automatic.Last));
        // Pass 150 lies beyond the passes chosen: no Gaussian of their D.
        QVERIFY(window.HistogramPlot->CurveAt(MeasurementsWindow::GaussianCurve).points.isEmpty());
        QCOMPARE(window.HistogramPlot->Title(), QStringLiteral("Смещения: вне выбранного участка"));

        // What the boxes cannot mean is said, and the fit keeps to 40..100.
        const struct
        {
            QString from, to, said;
        } bad[] = {
            {QStringLiteral("abc"), QStringLiteral("60"),
             QStringLiteral("«от»: 'abc' — не номер прохода (целое от 0)")},
            {QStringLiteral("-5"), QStringLiteral("60"), QStringLiteral("«от»: '-5' — не номер прохода (целое от 0)")},
            {QStringLiteral("20"), QStringLiteral("6 0"),
             QStringLiteral("«до»: '6 0' — не номер прохода (целое от 0)")},
            {QStringLiteral("20"), QStringLiteral("99999999999"),
             QStringLiteral("«до»: '99999999999' — слишком большой номер прохода")},
            {QStringLiteral("60"), QStringLiteral("20"),
             QStringLiteral("От 60 до 20: нужно не меньше 3 проходов подряд")},
            {QStringLiteral("20"), QStringLiteral("21"),
             QStringLiteral("От 20 до 21: нужно не меньше 3 проходов подряд")},
            {QString(300, QLatin1Char('x')), QStringLiteral("60"),
             QStringLiteral("«от»: 'xxxxxxxxxxxxxxxx…' — не номер прохода (целое от 0)")},
        };
        // Whichever box is wrong, the label says so while the line, the series and the CSV stay
        // with the last range that made sense. The passes 20 to 21 are refused because both ends
        // count and that makes two, one short of the three needed.
        for (const auto &c : bad) {
            type(c.from, c.to);
            QCOMPARE(window.DiffusionLabel->text(), c.said);
            QCOMPARE(window.Series().Fit().First, 40);
            QCOMPARE(line().back().x(), 100.0);
            QCOMPARE(header(QStringLiteral("fit_range")), QStringLiteral("chosen 40-100"));
        }

        // Passes the series has not reached, wholly or in part, and to its end.
        type(QStringLiteral("500"), QStringLiteral("800"));
        QCOMPARE(window.DiffusionLabel->text(), QStringLiteral("Проходы 500–800 ещё не пройдены: пройдено 150"));
        QVERIFY(line().isEmpty());
        QCOMPARE(header(QStringLiteral("fitted_passes")), QStringLiteral("none"));
        QCOMPARE(header(QStringLiteral("diffusion_coefficient_px2_per_pass")), QStringLiteral("none"));
        // Only the part already reached is fitted, here 100 to 150, and the label says that it is
        // a part.
        type(QStringLiteral("100"), QStringLiteral("800"));
        QVERIFY(window.DiffusionLabel->text().contains(QStringLiteral("проходы 100–150 из выбранных")));
        // An empty second box means up to the latest pass, so the end of the range is not fixed
        // and the CSV writes it as a word.
        type(QStringLiteral("100"), QString());
        QVERIFY(window.DiffusionLabel->text().contains(QStringLiteral("проходы 100–150, до последнего")));
        QCOMPARE(header(QStringLiteral("fit_range")), QStringLiteral("chosen 100-end"));
        QCOMPARE(line().back().x(), 150.0);

        // The ballistic start is not diffusion, and the window says so.
        type(QStringLiteral("1"), QStringLiteral("4"));
        QVERIFY2(window.DiffusionLabel->text().startsWith(QStringLiteral("Не диффузия (наклон 1.")),
                 qPrintable(window.DiffusionLabel->text()));
        QCOMPARE(window.HistogramPlot->Title(), QStringLiteral("Смещения: выбранный участок не диффузионный"));

        // A range marked on the plot, in either direction, in fractions of a pass.
        window.SetFitRange(100.4, 39.6);
        QCOMPARE(window.FitFromBox->text(), QStringLiteral("40"));
        QCOMPARE(window.FitToBox->text(), QStringLiteral("100"));
        QCOMPARE(window.Series().Fit().First, 40);
        QCOMPARE(window.Series().Fit().Last, 100);
        QCOMPARE(window.MsdPlot->MarkedRange(), std::optional(std::pair(40.0, 100.0)));
        // Shift+drag over the plot chooses, and shades, as the boxes do.
        emit window.MsdPlot->RangeMarked(60.2, 120.7);
        QCOMPARE(window.FitFromBox->text(), QStringLiteral("60"));
        QCOMPARE(window.FitToBox->text(), QStringLiteral("121"));
        QCOMPARE(window.Series().Fit().First, 60);
        QCOMPARE(header(QStringLiteral("fit_range")), QStringLiteral("chosen 60-121"));
        QCOMPARE(window.MsdPlot->MarkedRange(), std::optional(std::pair(60.0, 121.0)));

        // "Авто" returns to the automatic range.
        QTest::mouseClick(window.AutoFitButton, Qt::LeftButton);
        QVERIFY(window.FitFromBox->text().isEmpty() && window.FitToBox->text().isEmpty());
        // Fit gives the fit in force, chosen or automatic, while FitDiffusion gave the automatic
        // one above; with the boxes empty the two agree again.
        QCOMPARE(window.Series().Fit().First, automatic.First);
        QCOMPARE(line().front().x(), double(automatic.First));
        QVERIFY(window.DiffusionLabel->text().contains(QStringLiteral("подгонка по проходам")));
        QCOMPARE(header(QStringLiteral("fit_range")), QStringLiteral("automatic"));
        QVERIFY(!window.MsdPlot->MarkedRange());
    }

    // Three ways to fail: a path through folders that do not exist, a name already taken by a
    // folder, and a missing path whose name looks like HTML.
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
        // A file inside the folder that stands in the way, so that a save which cleared the folder
        // to make room would be noticed.
        QFile kept(folder.filePath(QStringLiteral("taken/keep")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before the save, because the message box is modal: SaveCsvTo does not return
        // until the box has been accepted.
        WhenDialogOpens([&](QMessageBox *box) {
            text = box->text();
            format = box->textFormat();
            box->accept();
        });
        QVERIFY(!window->SaveCsvTo(folder.filePath(name)));
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось записать файл")), qPrintable(text));
        // With automatic detection, Qt would take the name with tags for rich text and show it
        // altered.
        QCOMPARE(format, Qt::PlainText); // the name as typed
        // Hidden files are listed too, so a temporary file left by the failed save would show.
        // Folders are not listed, which is why the one made above does not count.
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
        // The passes are made here by hand and not by Start, so the window has to be told of the
        // beginning, of each pass and of the end in the order a run would do it.
        window->RunStarted(form->PaintBox->width(), form->PaintBox->height());
        for (int pass = 0; pass < 300; ++pass) {
            // Both forms animate the same number of passes and differ only in the PassDone between
            // them, so any difference at the end comes from measuring.
            form->AnimatePass(Count);
            window->PassDone();
            plain.AnimatePass(Count);
        }
        window->RunEnded();
        QCOMPARE(window->Series().Passes(), 300);
        QVERIFY(sameRecords(*table, *other, Count));
        // The grabs cover the whole form and not just the drawing, so a changed label or button
        // would be found as well.
        QCOMPARE(form->grab().toImage(), plain.grab().toImage());
    }

private:
    // Declared before the form and therefore destroyed after it, since members are destroyed in
    // reverse order.
    std::unique_ptr<brownsim::ParticleTable> table;
    // Empty between cleanup and the next init.
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    // Has to exist before the first widget is made, and outlives the test object because it is
    // declared first.
    brownsim::Application app(argc, argv);
    BrownsimMeasurementsWindow test;
    // The return value is the number of failed tests, so the program ends with 0 only if none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "measurementswindow_test.moc"
