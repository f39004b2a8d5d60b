#include "brownsim/application.h"
#include "brownsim/integertext.h"
#include "brownsim/settings.h"
#include "brownsim/unit1.h"
#include "brownsim/tests/scatteredtable.h"
#include "brownsim/tests/settableclock.h"
#include "common/testsupport/window/dialogs.h"
#include "common/testsupport/window/pixels.h"
#include "common/testsupport/window/residentsize.h"
#include "common/testsupport/window/typing.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using brownsim::TForm1;

namespace {

constexpr long long Red = clRed;
constexpr long long Blue = clBlue;

// Runs step ms milliseconds from now, from the event loop. A click on Start
// does not return until its run ends, so what happens during a run is
// scheduled; waiting inside a step would hold the run loop still.
void after(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
// A zero timer fires only when events are next processed, so a step queued just before a click on
// Start runs inside the run that click begins.
void soon(std::function<void()> step) { after(0, std::move(step)); }

// Runs step from the n-th event processing from now. Events posted while
// events are processed wait for the next call, and the run loop makes one
// call after every particle, so from a pass boundary this is mid-pass.
void afterParticles(int n, std::function<void()> step)
{
    // Each call posts the next one, so one step of the countdown is used up per event processing:
    // n = 7 reposts six times and runs step on the seventh. The connection must be queued, because
    // a direct call on the same thread would run the whole chain at once.
    QMetaObject::invokeMethod(
        qApp,
        [n, step] {
            if (n <= 1)
                step();
            else
                afterParticles(n - 1, step);
        },
        Qt::QueuedConnection);
}

// Notes the paint events a widget receives, and whether they came within a pass.
class PaintLog : public QObject
{
public:
    // Qt drops the filter when this object is destroyed, so a log on a test's stack may go before
    // the widget it watches.
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;
    int paintsWithinPasses = 0;
    // Set by the test around its call of AnimatePass; the filter only reads it.
    bool inPass = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            paintsWithinPasses += inPass ? 1 : 0;
        }
        // Returning false lets the event go on to the widget, so counting a paint does not prevent
        // it.
        return false;
    }
};

} // namespace

class BrownsimWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&brownsim::FixedSeed<20261222u>);
        form = std::make_unique<TForm1>(*table);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        table.reset();
    }

    void launchState()
    {
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("https://")));
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.particlesims.brownsim"));
        QCOMPARE(form->Label1->text(), QStringLiteral("Броуновское движение"));
        QCOMPARE(form->GroupBox1->title(), QStringLiteral("Настройка"));
        QCOMPARE(form->Label2->text(), QStringLiteral("Радиус частицы, Ангстрем"));
        QCOMPARE(form->Label3->text(), QStringLiteral("Скорость движения частиц, "));
        QCOMPARE(form->Label4->text(), QStringLiteral("Количество частиц"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("5"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("5"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("15"));
        QCOMPARE(form->Button1->text(), QStringLiteral("Запуск"));
        QCOMPARE(form->Button2->text(), QStringLiteral("Остановка"));
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->Label1->font().family(), QStringLiteral("Arial"));
        QCOMPARE(form->Label1->font().pixelSize(), 16);
        QVERIFY(form->Label1->font().bold() && form->Label1->font().italic());
        QCOMPARE(form->pos(), QPoint(265, 106));
        QVERIFY(form->width() >= 1033 && form->height() >= 617);
        QCOMPARE(ExtentOfColour(*form->PaintBox, Blank), QRect(0, 0, 840, 568)); // blank
        QCOMPARE(form->RunDepth(), 0);

        // Key focus belongs to the active window; without this step focusWidget() could be null
        // when the first Tab is sent.
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Edit1->setFocus();
        // The boxes and buttons have different types and the braced list needs one, hence the
        // casts.
        for (QWidget *next : {static_cast<QWidget *>(form->Edit2), static_cast<QWidget *>(form->Edit3),
                              static_cast<QWidget *>(form->Button1), static_cast<QWidget *>(form->Button2)}) {
            // Each Tab goes to the widget the previous one reached, so the loop walks a chain from
            // Edit1 and a wrong link stops it at that point.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void settingsFrameRunsAboveTheFirstLabelThroughTheTitle()
    {
        // The group box's top line: the first row that is one colour, not the
        // background's, across the part right of the title.
        const QImage box = form->GroupBox1->grab().toImage();
        // Sampled below the last box, which ends at y = 132, and above the frame's bottom at 248,
        // so no child or frame line covers the point.
        const QRgb background = box.pixel(80, 200);
        // All 51 pixels from x = 100 to 150 must share one colour, and that colour must differ
        // from the background, so neither plain fill nor a row crossing text counts as a line.
        const auto isLine = [&](int y) {
            for (int x = 100; x <= 150; ++x)
                if (box.pixel(x, y) != box.pixel(100, y) || box.pixel(x, y) == background)
                    return false;
            return true;
        };
        // A box without a line ends the search at top = 40, which then fails the check against the
        // first label, whose top is at 16.
        int top = 0;
        while (top < 40 && !isLine(top))
            ++top;
        const QRect label = form->Label2->geometry();
        QVERIFY2(top < label.top(), qPrintable(QStringLiteral("the frame's top line is at y = %1").arg(top)));
        for (int y = label.top(); y <= label.bottom(); ++y)
            QVERIFY2(!isLine(y), qPrintable(QStringLiteral("a frame line crosses the first label at y = %1").arg(y)));
        // The title sits in that line: its text spans the line's row.
        const int titleLeft = 8;
        // The line's colour is taken at x = 100, to the right of the title. One differing pixel
        // between x = 8 and 59 in the same row is enough to show that the title interrupts the
        // line.
        bool titleInLine = false;
        for (int x = titleLeft; x < 60 && !titleInLine; ++x)
            titleInLine = box.pixel(x, top) != box.pixel(100, top);
        QVERIFY(titleInLine);
    }

    // geometry() counts from the parent's corner, not the window's: Label2's (8, 16) is a place
    // inside the group box, and the frame test above uses it that way.
    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("Label1") << "Label1" << QRect(16, 0, 186, 18);
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(872, 8, 161, 249);
        QTest::newRow("Label2") << "Label2" << QRect(8, 16, 136, 13);
        QTest::newRow("Label3") << "Label3" << QRect(8, 56, 144, 13);
        QTest::newRow("Label4") << "Label4" << QRect(8, 96, 96, 13);
        QTest::newRow("Edit1") << "Edit1" << QRect(8, 32, 121, 21);
        QTest::newRow("Edit2") << "Edit2" << QRect(8, 72, 121, 21);
        QTest::newRow("Edit3") << "Edit3" << QRect(8, 112, 121, 21);
        QTest::newRow("Button1") << "Button1" << QRect(864, 272, 161, 25);
        QTest::newRow("Panel1") << "Panel1" << QRect(0, 32, 857, 585);
        QTest::newRow("PaintBox") << "PaintBox" << QRect(9, 9, 840, 568);
        QTest::newRow("Button2") << "Button2" << QRect(864, 328, 161, 25);
    }
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        // findChild looks through all descendants by object name, so the names in the rows must
        // equal the ones the form gives its widgets.
        auto *widget = form->findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), rect);
    }

    void startWithTheDefaultsDrawsBlueCirclesOnRed()
    {
        int depthDuringRun = 0;
        // Both steps are queued before the click, since nothing after mouseClick runs until Stop
        // has ended the run. The depth is read on its own, early, while the run is certain to be
        // on.
        soon([&] { depthDuringRun = form->RunDepth(); });
        after(100, [&] { form->Button2->click(); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        QCOMPARE(depthDuringRun, 1);
        QCOMPARE(form->RunDepth(), 0);
        QVERIFY(!table->Running);
        QCOMPARE(table->ParticleCount, 15);
        QCOMPARE(table->ParticleRadius, 5);
        QCOMPARE(table->MaxSpeed, 5);
        const DrawingArea &area = *form->PaintBox;
        QCOMPARE(PixelAt(area, 0, 0), Red);
        QCOMPARE(PixelAt(area, 839, 567), Red);
        for (int i = 1; i <= 15; ++i) {
            const brownsim::TParticle &p = table->Particles(i);
            // A speed of 5 allows steps of -4 to 4 on each axis.
            QVERIFY(std::abs(p.StepX) <= 4 && std::abs(p.StepY) <= 4);
            // A centre keeps one radius away from each edge: 840 - 5 = 835 across and 568 - 5 =
            // 563 down.
            QVERIFY(p.PosX >= 5 && p.PosX <= 835 && p.PosY >= 5 && p.PosY <= 563);
            // A neighbour more than 20 away on either axis has a disc that ends more than 15 from
            // this centre, well outside the 8 pixels searched on each side below. Closer pairs are
            // left out of the pixel check.
            bool alone = true;
            for (int j = 1; j <= 15; ++j)
                alone = alone
                        && (j == i || std::abs(table->Particles(j).PosX - p.PosX) > 20
                            || std::abs(table->Particles(j).PosY - p.PosY) > 20);
            if (!alone)
                continue; // a neighbour's erasing may have notched this circle
            // A disc of diameter 10 round the centre, red just outside it.
            QCOMPARE(ExtentOfColour(area, Blue, QRect(p.PosX - 8, p.PosY - 8, 16, 16)),
                     QRect(p.PosX - 5, p.PosY - 5, 10, 10));
        }
        // Here the widget itself is rendered, not just its drawing read. QTRY_COMPARE processes
        // events between attempts, so a repaint that is still due gets its chance.
        QTRY_COMPARE(form->PaintBox->grab().toImage().pixel(2, 2), qRgb(255, 0, 0));
    }

    void stopEndsTheRunAtTheEndOfThePass()
    {
        // Mid-run, line the particles up far apart with step (1, 0): from then on
        // every advance adds one to PosX. Stop is clicked after particle 7 of a
        // pass; if the run completes that pass, no particle is behind a later
        // one, and at most one step up remains from where they were lined up.
        TypeText(form->Edit3, QStringLiteral("15"));
        soon([&] {
            // The rows lie 35 apart, from y = 65 for particle 1 to 555 for particle 15. Circles 10
            // across therefore cannot meet, and all of them stay inside the area's height of 568.
            for (int i = 1; i <= 15; ++i)
                table->Particles(i) = brownsim::TParticle{300, 30 + 35 * i, 1, 0, 0.0, 1};
            // The positions were written straight into the particles, so the table is reindexed
            // before the run advances them again.
            table->Reindex(form->PaintBox->width(), form->PaintBox->height());
        });
        // Once five passes have run since, Stop arrives seven particles later.
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            // From 300, one pixel per pass, 305 is reached after five passes.
            if (table->Particles(1).PosX < 305)
                return;
            // Stopped before the click is queued, so later ticks cannot queue another one.
            watch.stop();
            afterParticles(7, [&] { form->Button2->click(); });
        });
        // Queued behind the line-up, so that the timer does not look at particle 1 while it still
        // has its scattered place, which may already be past 305.
        soon([&] { watch.start(1); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        // The line-up can itself fall mid-pass. If it came after particle 4, particles 5 to 15
        // still advanced in that pass and stay one ahead, which gives a single gap of 1. A last
        // pass cut short after particle 7 would instead leave 8 one behind 7, a gap of -1.
        int rises = 0;
        for (int i = 2; i <= 15; ++i) {
            const int gap = table->Particles(i).PosX - table->Particles(i - 1).PosX;
            QVERIFY2(gap == 0 || gap == 1, qPrintable(QStringLiteral("particle %1").arg(i)));
            rises += gap;
        }
        QVERIFY(rises <= 1);
        QVERIFY(table->Particles(1).PosX > 302); // several passes ran after the line-up
    }

    void screenUpdatesAfterEveryPassAndAtMostEvery16Ms_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("passes shorter than the interval") << 15;
        QTest::newRow("passes of a full table") << brownsim::Capacity;
    }
    void screenUpdatesAfterEveryPassAndAtMostEvery16Ms()
    {
        QFETCH(int, count);
        // No Start is clicked here, so the settings and the scatter that a start would supply are
        // put in the table by hand.
        table->ParticleRadius = 5;
        table->MaxSpeed = 5;
        table->ParticleCount = count;
        table->ScatterParticles(form->PaintBox->width(), form->PaintBox->height(), 7u);
        PaintLog log(form->PaintBox);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int pass = 0; pass < 6; ++pass) {
            // Remembered per pass, because a total over six passes could hide one that ended
            // without an update.
            const int before = log.paints;
            log.inPass = true;
            form->AnimatePass(count);
            log.inPass = false;
            QCoreApplication::processEvents(); // as the run loop does between passes
            QVERIFY2(log.paints > before, qPrintable(QStringLiteral("pass %1").arg(pass)));
        }
        // Each update asked for within a pass comes at least 16 ms after the
        // one before; when each is painted depends on the scheduler, so count
        // them against the time taken rather than time their paints.
        QVERIFY2(log.paintsWithinPasses <= elapsed.elapsed() / 16 + 1,
                 qPrintable(QStringLiteral("%1 updates within passes in %2 ms")
                                .arg(log.paintsWithinPasses)
                                .arg(elapsed.elapsed())));
    }

    void countZeroWaitsUntilStop()
    {
        TypeText(form->Edit3, QStringLiteral("0"));
        // Timer events are delivered from the run loop: the window stays responsive.
        int ticksDuringRun = 0;
        int depthDuringRun = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            // Three ticks show that timers keep being delivered, where one alone might come from
            // the run's first event processing.
            if (++ticksDuringRun < 3)
                return;
            ticker.stop();
            // Read before Stop is clicked, while the run is still counted.
            depthDuringRun = form->RunDepth();
            form->Button2->click();
        });
        soon([&] { ticker.start(10); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(ticksDuringRun, 3);
        QCOMPARE(depthDuringRun, 1);
        QCOMPARE(form->RunDepth(), 0);
        // A start colours the whole area even when there is nothing to draw on it; the empty
        // rectangle on the next line stands for no blue pixel at all.
        QCOMPARE(ExtentOfColour(*form->PaintBox, Red), QRect(0, 0, 840, 568));
        QCOMPARE(ExtentOfColour(*form->PaintBox, Blue), QRect());
    }

    void startDuringARunNestsASecondRunAndStopEndsBoth()
    {
        int innerDepth = 0;
        int innerCount = 0;
        // The outer run's event processing calls this step, so the click at its end starts a run
        // inside a run. The step that stops both has to be queued before that click, which blocks
        // until the inner run ends.
        after(30, [&] {
            TypeText(form->Edit3, QStringLiteral("4"));
            after(30, [&] {
                innerDepth = form->RunDepth();
                innerCount = table->ParticleCount;
                form->Button2->click();
            });
            form->Button1->click(); // returns when the inner run ends
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(innerDepth, 2);
        QCOMPARE(innerCount, 4);
        QCOMPARE(form->RunDepth(), 0);
        // Both runs share one table, so the inner start's count of 4 replaces the outer run's 15
        // and stays after both have ended.
        QCOMPARE(table->ParticleCount, 4);
        QVERIFY(!table->Running);
    }

    void hundredNestedStartsUnwindOnOneStop()
    {
        // Each level types its own count and clicks Start from inside the run
        // below it; timer events still reach the hundredth, and its third
        // tick stops them all.
        int deepest = 0;
        int ticksInDeepest = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            if (++ticksInDeepest < 3)
                return;
            ticker.stop();
            form->Button2->click();
        });
        // Each level queues the next one, then clicks Start and stays on the call stack until its
        // run ends. The lambdas hold nest by reference; that works because the first click below
        // does not return until every level has unwound.
        std::function<void(int)> nest = [&](int level) {
            TypeText(form->Edit3, QString::number(level));
            if (level < 100) {
                after(1, [&nest, level] { nest(level + 1); });
            } else {
                // The last level queues no further start. Its step runs from inside the hundredth
                // run, so the depth is read there and the ticks come from that run's loop.
                soon([&] {
                    deepest = form->RunDepth();
                    ticker.start(5);
                });
            }
            form->Button1->click(); // returns when this level's run ends
        };
        TypeText(form->Edit3, QStringLiteral("1"));
        // The mouse click below is level 1, so the nesting begins at 2 and the typed number equals
        // the depth of the run it starts.
        after(1, [&nest] { nest(2); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        QCOMPARE(deepest, 100);
        QCOMPARE(ticksInDeepest, 3);
        QCOMPARE(form->RunDepth(), 0);
        QVERIFY(!table->Running);
        QCOMPARE(table->ParticleCount, 100);
        for (int i = 1; i <= 100; ++i) {
            const brownsim::TParticle &p = table->Particles(i);
            QVERIFY(p.PosX >= 5 && p.PosX <= 835 && p.PosY >= 5 && p.PosY <= 563);
        }
    }

    void aPassInterruptedByAStartFinishesWithItsOwnCount()
    {
        // A pass of 20 is interrupted after its fifth particle by a Start of a
        // run of 5, which Stop ends; the pass then advances its particles 6
        // to 20 once each, as they stand, and leaves 1 to 5 where the inner
        // run left them.
        table->ParticleRadius = 5;
        table->MaxSpeed = 5;
        table->ParticleCount = 20;
        table->ScatterParticles(form->PaintBox->width(), form->PaintBox->height(), 11u);
        std::vector<brownsim::TParticle> atInnerEnd;
        int innerDepth = 0;
        // AnimatePass processes events after every particle, so the countdown works here without a
        // run around it.
        afterParticles(5, [&] {
            TypeText(form->Edit3, QStringLiteral("5"));
            after(20, [&] {
                innerDepth = form->RunDepth();
                form->Button2->click();
            });
            form->Button1->click(); // returns when the inner run ends
            // Copied at the moment the interrupted pass is about to go on, since its remaining
            // advances change these particles in place. All 20 are still in the table, although
            // the inner start set the count to 5.
            for (int i = 1; i <= 20; ++i)
                atInnerEnd.push_back(table->Particles(i));
        });
        form->AnimatePass(20);

        // The outer pass was called directly and is not counted as a run, so the inner run is the
        // first level.
        QCOMPARE(innerDepth, 1);
        QCOMPARE(int(atInnerEnd.size()), 20);
        QCOMPARE(table->ParticleCount, 5);
        for (int i = 1; i <= 20; ++i) {
            // The vector counts from 0 and the particles from 1.
            const brownsim::TParticle &before = atInnerEnd[i - 1];
            const brownsim::TParticle &p = table->Particles(i);
            const int dx = std::abs(p.PosX - before.PosX);
            const int dy = std::abs(p.PosY - before.PosY);
            // The inner run's moves are already in the copy, so a difference in 1 to 5 would mean
            // that the outer pass had advanced them a second time.
            if (i <= 5)
                QVERIFY2(dx == 0 && dy == 0, qPrintable(QStringLiteral("particle %1 moved").arg(i)));
            else
                // Advanced: moved by at most one step, or bounced in place off a wall.
                QVERIFY2((dx + dy > 0 || p.StepX != before.StepX || p.StepY != before.StepY) && dx <= 4 && dy <= 4,
                         qPrintable(QStringLiteral("particle %1 moved by (%2, %3)").arg(i).arg(dx).arg(dy)));
        }
    }

    void startsPastTheNestingLimitStartAnewWithoutNestingDeeper()
    {
        // Each level types its own count and clicks Start from inside the run
        // below it, forty levels past the limit. Past it a click returns at
        // once, and the deepest run animates what that click scattered.
        constexpr int last = TForm1::MaxRunDepth + 40;
        int deepest = 0;
        std::vector<QPoint> scattered;
        // Compares places with the recorded scatter and gives 0 while nothing has been recorded. A
        // particle that has come back to its starting place counts as unmoved, so the checks ask
        // for more than nine in ten rather than for all.
        const auto moved = [&] {
            int n = 0;
            for (int i = 1; i <= int(scattered.size()); ++i)
                n += scattered[i - 1] != QPoint(table->Particles(i).PosX, table->Particles(i).PosY) ? 1 : 0;
            return n;
        };
        // Stop once the last Start's particles have moved (every speed is 1
        // to 4), however long a pass takes here, or give up after 30 s.
        QTimer ticker;
        QElapsedTimer waiting;
        bool stopped = false;
        connect(&ticker, &QTimer::timeout, [&] {
            if (moved() <= last * 9 / 10 && !waiting.hasExpired(30'000))
                return;
            ticker.stop();
            stopped = true;
            form->Button2->click();
        });
        std::function<void(int)> nest = [&](int level) {
            // Measured before this level's own click, so level 2 sees a depth of 1. The levels
            // past the limit see the full depth, which makes the maximum reach MaxRunDepth but not
            // exceed it.
            deepest = std::max(deepest, form->RunDepth());
            TypeText(form->Edit3, QString::number(level));
            if (level < last)
                after(1, [&nest, level] { nest(level + 1); });
            form->Button1->click();
            // For the last level the click has just returned without a run of its own, so the
            // places read here are those of the fresh scatter. Lower levels get here as well, some
            // only after Stop, and must not record anything.
            if (level == last) {
                for (int i = 1; i <= last; ++i)
                    scattered.emplace_back(table->Particles(i).PosX, table->Particles(i).PosY);
                waiting.start();
                ticker.start(5);
            }
        };
        TypeText(form->Edit3, QStringLiteral("1"));
        after(1, [&nest] { nest(2); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        QCOMPARE(deepest, TForm1::MaxRunDepth);
        // Fails when the chain of levels broke off and Stop did not come from the ticker.
        QVERIFY(stopped);
        QCOMPARE(form->RunDepth(), 0);
        QVERIFY(!table->Running);
        QCOMPARE(table->ParticleCount, last);
        QCOMPARE(int(scattered.size()), last);
        // The last Start's particles moved, and the area shows only them:
        // the circles of the runs before were cleared.
        QVERIFY2(moved() > last * 9 / 10, qPrintable(QStringLiteral("%1 of %2 moved").arg(moved()).arg(last)));
        const DrawingArea &area = *form->PaintBox;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                if (PixelAt(area, x, y) != Blue)
                    continue;
                // A blue pixel belongs to a present particle when it is within the radius, 5, of
                // the centre on both axes. The inner loop ends at the first match, which keeps the
                // scan of 840 by 568 pixels affordable.
                bool near = false;
                for (int i = 1; i <= last && !near; ++i)
                    near = std::abs(table->Particles(i).PosX - x) <= 5 && std::abs(table->Particles(i).PosY - y) <= 5;
                QVERIFY2(near,
                         qPrintable(QStringLiteral("a blue pixel at (%1, %2) far from every particle").arg(x).arg(y)));
            }
    }

    void residentSizeStaysTheSameOverALongRun()
    {
        if (AddressSanitized)
            QSKIP("AddressSanitizer's quarantine grows the resident size");
        table->ParticleRadius = 5;
        table->MaxSpeed = 5;
        table->ParticleCount = brownsim::Capacity;
        table->ScatterParticles(840, 568, 1);
        const auto passes = [this](int count) {
            for (int k = 0; k < count; ++k)
                form->AnimatePass(brownsim::Capacity);
        };
        // A leak grows with every pass; the heap may grow once as the run
        // settles (under emulation it does, by some 2 MB, depending on what
        // came before), so the second hundred passes are the ones that count.
        passes(5);
        const long long afterShort = ResidentBytes();
        passes(100);
        const long long afterLong = ResidentBytes();
        passes(100);
        const long long afterLonger = ResidentBytes();
        QVERIFY2(afterLonger - afterLong < 256 * 1024 && afterLong - afterShort < 8 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 -> %2 -> %3 bytes").arg(afterShort).arg(afterLong).arg(afterLonger)));
    }

    void closingDuringARunWaitsForStop()
    {
        bool visibleAfterClose = false;
        soon([&] { form->close(); });
        after(30, [&] {
            // 30 ms after close() the window must still be up, with its run going on at depth 1.
            visibleAfterClose = form->isVisible() && table->Running && form->RunDepth() == 1;
            form->Button2->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(visibleAfterClose);
        // close() is not called again: the earlier request takes effect once the run has stopped.
        QVERIFY(!form->isVisible());
    }

    void badBoxesShowAMessageAndNothingStarts_data()
    {
        // The message box shows the report with the full stop its last word takes.
        const auto report = [](const std::string &message) { return QString::fromStdString(message + "."); };
        const QString nul = QStringLiteral("1") + QChar(0) + QStringLiteral("2");
        QTest::addColumn<QString>("radius");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        // Shows how far reading got: -77 means that it stopped at the radius or the speed, and 9
        // that the speed was stored before the count was refused.
        QTest::addColumn<int>("maxSpeedAfter");
        QTest::newRow("speed x") << "5"
                                 << "x"
                                 << "15" << report(brownsim::ConversionMessage("x")) << -77;
        QTest::newRow("count with a trailing space") << "5"
                                                     << "9"
                                                     << "15 " << report(brownsim::ConversionMessage("15 ")) << 9;
        QTest::newRow("count above the table") << "5"
                                               << "9"
                                               << "10001" << report(brownsim::CountMessage(10001)) << 9;
        QTest::newRow("radius 0") << "0"
                                  << "9"
                                  << "15" << report(brownsim::RadiusMessage(0)) << -77;
        QTest::newRow("radius 51") << "51"
                                   << "9"
                                   << "15" << report(brownsim::RadiusMessage(51)) << -77;
        QTest::newRow("radius text") << "abc"
                                     << "9"
                                     << "15" << report(brownsim::ConversionMessage("abc")) << -77;
        // toStdString keeps the NUL and what follows it, so the expected message is made from all
        // three characters.
        QTest::newRow("count with a NUL") << "5"
                                          << "9" << nul << report(brownsim::ConversionMessage(nul.toStdString())) << 9;
    }
    void badBoxesShowAMessageAndNothingStarts()
    {
        QFETCH(QString, radius);
        QFETCH(QString, speed);
        QFETCH(QString, count);
        QFETCH(QString, message);
        QFETCH(int, maxSpeedAfter);
        // No row types -77 as a speed or 123 as a count, so finding them afterwards shows that the
        // fields were not written.
        table->MaxSpeed = -77;
        table->ParticleCount = 123;
        TypeText(form->Edit1, radius);
        TypeText(form->Edit2, speed);
        form->Edit3->setText(count); // typing cannot enter a NUL
        QCOMPARE(form->Edit3->text(), count);

        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // Installed before the click, which does not return while the message box is open. The
        // handler only copies what the box shows: a failing QCOMPARE leaves its function at once,
        // and here that would skip the click on Ok and leave the box open.
        WhenDialogOpens([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        QCOMPARE(text, message);
        QCOMPARE(title, QStringLiteral("brownsim_window_test"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(form->RunDepth(), 0);
        QVERIFY(!table->Running);
        QCOMPARE(table->MaxSpeed, maxSpeedAfter);
        QCOMPARE(table->ParticleCount, 123);
        QCOMPARE(ExtentOfColour(*form->PaintBox, Blank), QRect(0, 0, 840, 568)); // nothing drawn
    }

    void aPastedLongTextIsKeptWhole_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("radius") << "Edit1";
        QTest::newRow("speed") << "Edit2";
        QTest::newRow("count") << "Edit3";
    }
    void aPastedLongTextIsKeptWhole()
    {
        // Leading spaces are skipped by the conversion however many there are.
        QFETCH(QString, box);
        auto *edit = form->findChild<QLineEdit *>(box);
        QVERIFY(edit);
        // The text is 100000 characters long, while a QLineEdit by default cuts its text at 32767.
        // With the default limit the 7 at the end would be lost.
        const QString text = QString(99999, QLatin1Char(' ')) + QLatin1Char('7');
        QGuiApplication::clipboard()->setText(text);
        edit->setFocus();
        // The paste must replace the default text; otherwise the old digits would remain beside
        // the new ones.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text().size(), text.size());

        // Ends the run almost at once, because only the settings that Start read are of interest.
        soon([&] { form->Button2->click(); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // Only the box pasted into gives 7; the other two keep the launch defaults of 5, 5 and 15.
        QCOMPARE(table->ParticleRadius, box == QLatin1String("Edit1") ? 7 : 5);
        QCOMPARE(table->MaxSpeed, box == QLatin1String("Edit2") ? 7 : 5);
        QCOMPARE(table->ParticleCount, box == QLatin1String("Edit3") ? 7 : 15);
    }

    void typedMarkupIsShownAsTyped()
    {
        const QString typed = QStringLiteral("<b>bold</b><img src=x>");
        TypeText(form->Edit2, typed);
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        WhenDialogOpens([&](QMessageBox *box) {
            text = box->text();
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (label->text() == text)
                    format = label->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(text, QStringLiteral("'<b>bold</b><img src=x>' is not a valid integer value."));
        QCOMPARE(format, Qt::PlainText);
    }

    void aPastedMegabyteIsQuotedByItsStartAndLength()
    {
        // Laid out whole, the message would hold the dialog up for seconds.
        const QString pasted(1 << 20, QLatin1Char('x'));
        QGuiApplication::clipboard()->setText(pasted);
        form->Edit3->setFocus();
        form->Edit3->selectAll();
        QTest::keyClick(form->Edit3, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->Edit3->text().size(), pasted.size());
        QString text;
        WhenDialogOpens([&](QMessageBox *box) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(text, QLatin1Char('\'') + QString(256, QLatin1Char('x'))
                           + QStringLiteral("\u2026' (1048576 characters) is not a valid integer value."));
        QCOMPARE(form->RunDepth(), 0);
    }

    void largerRadiusDrawsLargerCircles()
    {
        TypeText(form->Edit1, QStringLiteral("20"));
        // With a single particle no neighbour can erase part of the circle that is measured.
        TypeText(form->Edit3, QStringLiteral("1"));
        TypeText(form->Edit2, QStringLiteral("0"));
        soon([&] { form->Button2->click(); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        const brownsim::TParticle &p = table->Particles(1);
        // For a centre at 100 the rectangle covers 80 to 119, so the circle is twice the radius
        // wide and ends one pixel short of 120.
        QCOMPARE(ExtentOfColour(*form->PaintBox, Blue), QRect(p.PosX - 20, p.PosY - 20, 40, 40));
    }

    void reportText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter last") << "value"
                                     << "value.";
        QTest::newRow("full stop last") << "done."
                                        << "done.";
        // The last character's order decides: '!' comes before '.' in ASCII and the text stays as
        // it is, while digits and letters come after it and get a full stop.
        QTest::newRow("sorts before a full stop") << "what!"
                                                  << "what!";
        QTest::newRow("digit last") << "10001"
                                    << "10001.";
        // With no last character to look at, nothing is added.
        QTest::newRow("empty") << ""
                               << "";
    }
    void reportText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(brownsim::Application::ReportText(message.toStdString()), text);
    }

    void reportTitle_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "brownsim"
                               << "brownsim";
        // The cut at the first dot leaves BROWNSIM, and lowering all but its first letter gives
        // Brownsim.
        QTest::newRow("cut at the first dot, lower case after the first character") << "BROWNSIM.EXE.old"
                                                                                    << "Brownsim";
        QTest::newRow("upper case first kept") << "Brownsim.exe"
                                               << "Brownsim";
    }
    void reportTitle()
    {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(brownsim::Application::ReportTitle(executable), title);
    }

private:
    // Members are destroyed in reverse order, so even without cleanup the form would go before the
    // table it was built on.
    std::unique_ptr<brownsim::ParticleTable> table;
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    // Qt reads this variable when the application object is made, so it must be set before that. A
    // platform already chosen in the environment is kept; otherwise the tests need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need an application object, so it is made before the tests, and being declared first
    // it also outlives the test object.
    brownsim::Application app(argc, argv);
    BrownsimWindow test;
    // The result is nonzero when a test fails, and it becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "unit1_test.moc"
