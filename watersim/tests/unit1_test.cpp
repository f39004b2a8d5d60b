/*
 * Drives a TForm1 window with Qt Test, through simulated clicks and typing and through direct
 * calls to Timer1Timer and DrawField. Results are read in three places: the numbers in Field(),
 * the state of the widgets and timer, and the pixels of PaintBox1. Tests of the error dialog
 * register a callback with WhenDialogOpens before they click, since the click returns once the
 * dialog has been answered, and the callback is what answers it. The window is rebuilt between
 * tests, but the random sequence that places particles is shared by the whole process.
 */
#include "watersim/application.h"
#include "watersim/integertext.h"
#include "watersim/unit1.h"
#include "common/testsupport/window/dialogs.h"
#include "common/testsupport/window/pixels.h"
#include "common/testsupport/window/residentsize.h"
#include "common/testsupport/window/typing.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <random>

using watersim::TForm1;

namespace {

// A generator output placed on the 512-pixel square as the seeding does it.
float seeded(unsigned long output) { return static_cast<float>(output * 0x1p-23L); }

// Focuses the box before typing, so the count arrives as keyboard input and not through setText.
void setCount(TForm1 &form, const QString &text)
{
    form.Edit1->setFocus();
    TypeText(form.Edit1, text);
}

// Held as long long, the type pixel() returns, so that QCOMPARE gets the same type on both sides.
constexpr long long Blue = clBlue;
constexpr long long White = clWhite;

// Coordinates are relative to PaintBox1, not to the window, so a particle's X and Y can be used
// directly once truncated.
long long pixel(TForm1 &form, int x, int y) { return PixelAt(*form.PaintBox1, x, y); }

// The error dialog's text for a count box holding text.
QString reportOf(const std::string &text)
{
    // The conversion message comes from the program's own function, so these tests check what is
    // wrapped round it and how it is shown, not its wording.
    return QString::fromStdString(watersim::ConversionMessage(text))
           + QStringLiteral(".\n\nPress Ok to ignore and risk data corruption.\nPress Cancel to kill the program.");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calls init() and cleanup() round
// each run, and feeds a test from the slot of the same name ending in _data, one run per row.
class WatersimWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt reports a failed connection just as a warning; this turns it into a test failure. It
        // has to come before the form is built to catch connections made in the constructor, and
        // is repeated here because Qt Test drops the pattern after each test function.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Also runs after a failed test, so a window left ticking does not live on into the next one.
    void cleanup() { form.reset(); }

    void launchState()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Вода"));
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.particlesims.watersim"));
        QCOMPARE(form->Button1->text(), QStringLiteral("старт"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("1"));
        QCOMPARE(form->Label1->text(), QStringLiteral("N="));
        QCOMPARE(form->focusWidget(), form->Edit1);
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->Timer1->interval(), 100);
        QCOMPARE(form->Field().N, 0);
        QCOMPARE(form->size(), QSize(659, 557));
        QCOMPARE(form->pos(), QPoint(390, 111));
        // Samples every seventh pixel: x runs to 539 and y to 511, the bottom row.
        for (int y = 0; y < 512; y += 7)
            for (int x = 0; x < 545; x += 7)
                QCOMPARE(pixel(*form, x, y), Blank); // blank: nothing drawn yet

        // QApplication::focusWidget() names a widget only while one of the program's windows is
        // active, so the window is activated before the Tab key is tried. The check on
        // form->focusWidget() above needs no activation.
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Button1);
    }

    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("Label1") << "Label1" << QRect(8, 11, 16, 14);
        QTest::newRow("PaintBox1") << "PaintBox1" << QRect(7, 40, 545, 512);
        QTest::newRow("Edit1") << "Edit1" << QRect(32, 8, 80, 23);
        QTest::newRow("Button1") << "Button1" << QRect(160, 8, 75, 25);
    }
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        // Looks the widget up by object name, so the form must keep setting these names on its
        // children.
        auto *widget = form->findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), rect);
    }

    void startDrawsTheFieldEveryTickAndStopKeepsTheLastFrame()
    {
        setCount(*form, QStringLiteral("2"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Button1->text(), QStringLiteral("стоп"));
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Field().N, 2);

        QSignalSpy ticks(form->Timer1, &QTimer::timeout);
        QTRY_VERIFY(ticks.count() >= 2);
        // White everywhere but a blue disc of diameter 10 round each particle.
        for (int i = 1; i <= 2; ++i) {
            // Truncated as the drawing does it. At X = 100.9 the disc covers columns 95 to 104 and
            // x is 100: 96 and 104 are still blue, while 7 pixels away is outside the disc for any
            // fraction.
            const int x = static_cast<int>(form->Field().X[i]);
            const int y = static_cast<int>(form->Field().Y[i]);
            QCOMPARE(pixel(*form, x, y), Blue);
            QCOMPARE(pixel(*form, x - 4, y), Blue);
            QCOMPARE(pixel(*form, x + 4, y), Blue);
            QCOMPARE(pixel(*form, x, y + 7), White);
            QCOMPARE(pixel(*form, x - 7, y), White);
        }
        QCOMPARE(pixel(*form, 0, 0), White);
        QCOMPARE(pixel(*form, 544, 511), White);

        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Button1->text(), QStringLiteral("старт"));
        QVERIFY(!form->Timer1->isActive());
        const float x1 = form->Field().X[1];
        const QImage frame = form->PaintBox1->image();
        QSignalSpy ticksAfterStop(form->Timer1, &QTimer::timeout);
        QVERIFY(!ticksAfterStop.wait(250)); // two intervals, had the timer kept running
        QCOMPARE(form->Field().X[1], x1);
        QCOMPARE(form->PaintBox1->image(), frame);
        // grab() makes the widget paint itself, so this checks that a repaint after Stop still
        // shows the last frame, beyond what image() holds.
        QCOMPARE(form->PaintBox1->grab().toImage().pixel(static_cast<int>(form->Field().X[1]), static_cast<int>(form->Field().Y[1])),
                 qRgb(0, 0, 255));
    }

    void aTickStepsFirstThenDrawsTheNewPositions()
    {
        // A particle moving 20 pixels a step: the frame of a tick shows it
        // where the step took it, and white where it was.
        form->Field().N = 1;
        // Particles are numbered from 1, so index 0 is left alone here.
        form->Field().M[1] = 1;
        form->Field().X[1] = 100;
        form->Field().Y[1] = 100;
        form->Field().VX[1] = 20;
        form->Field().VY[1] = 0;
        // The timer is not running, so this is the one step taken: 100 + 20 = 120. The new disc
        // covers columns 115 to 124, which leaves the old centre at 100 white.
        form->Timer1Timer();
        QCOMPARE(form->Field().X[1], 120.0f);
        QCOMPARE(pixel(*form, 120, 100), Blue);
        QCOMPARE(pixel(*form, 100, 100), White);
    }

    void aFrameTruncatesTheCirclesBoxAtFractionalPositions_data()
    {
        // The box runs from trunc(X - 5) to trunc(X + 5) - 1 (and so in y):
        // rounding would shift it by a pixel for fractions of a half or more.
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<QRect>("extent");
        // 100.9 - 5 = 95.9 gives 95, and 100.9 + 5 = 105.9 gives 105, so the last column is 104
        // and the width 10. Rounding would start the box at 96.
        QTest::newRow("nine tenths") << 100.9f << 200.9f << QRect(95, 195, 10, 10);
        QTest::newRow("a half") << 100.5f << 200.5f << QRect(95, 195, 10, 10);
        QTest::newRow("a tenth") << 100.1f << 200.6f << QRect(95, 195, 10, 10);
        QTest::newRow("just below a whole pixel") << 100.99f << 200.0f << QRect(95, 195, 10, 10);
        // The box would run from column 539 to 548, but the paint box ends at 544, so 6 of its 10
        // columns remain.
        QTest::newRow("at the right wall") << 544.0f << 300.7f << QRect(539, 295, 6, 10);
    }
    void aFrameTruncatesTheCirclesBoxAtFractionalPositions()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(QRect, extent);
        form->Field().N = 1;
        form->Field().M[1] = 1;
        form->Field().X[1] = x;
        form->Field().Y[1] = y;
        // Draws without a step, so the positions set above are exactly those on the frame.
        form->DrawField();
        QCOMPARE(ExtentOfColour(*form->PaintBox1, clBlue), extent);
    }

    void restartPlacesTheParticlesAnew()
    {
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // Read before the event loop can run a tick: a particle that has moved no longer matches a
        // raw draw from the sequence.
        const float firstX = form->Field().X[1];
        const float firstY = form->Field().Y[1];
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Field().N, 1);

        // Earlier windows in this process drew from the same program-wide
        // sequence: find the first start in it; the restart takes the next two draws.
        std::mt19937 reference(0u);
        int draws = 0;
        // Stops just after the draw that gave firstX, so the next draw must be firstY and the two
        // after it the restart's X and Y. The generator gives 32-bit numbers, which seeded()
        // divides by 2^23: 2^31 becomes 256. The limit on draws turns a missing match into a
        // failure instead of an endless loop.
        while (seeded(reference()) != firstX && ++draws < 100000) {
        }
        QVERIFY(draws < 100000);
        QCOMPARE(seeded(reference()), firstY);
        QCOMPARE(form->Field().X[1], seeded(reference()));
        QCOMPARE(form->Field().Y[1], seeded(reference()));
        QVERIFY(form->Field().X[1] != firstX);
    }

    void badCountShowsTheErrorAndOkCarriesOnTicking()
    {
        setCount(*form, QStringLiteral("3"));
        // One start and one stop leave three particles in the field with the timer off, so the bad
        // count below has an earlier run to fall back on.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Field().N, 3);
        setCount(*form, QStringLiteral("abc"));

        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QStringList buttonTexts;
        QString captionBehind;
        bool movedBehind = false;
        // The callback fills these locals by reference, which works because the click below does
        // not return before the dialog is closed.
        WhenDialogOpens([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Cancel})
                buttonTexts << (box->button(b) ? box->button(b)->text() : QString());
            // The caption has already changed while the dialog is open, and the ticks awaited here
            // show that the earlier particles go on moving behind it.
            captionBehind = form->Button1->text();
            const float x = form->Field().X[1];
            QSignalSpy ticks(form->Timer1, &QTimer::timeout);
            QTRY_VERIFY(ticks.count() >= 2);
            movedBehind = form->Field().X[1] != x;
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("watersim_window_test"));
        QCOMPARE(text, reportOf("abc"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // Named as the text names them, though the toolkit's buttons speak Russian elsewhere.
        QCOMPARE(buttonTexts, QStringList({QStringLiteral("OK"), QStringLiteral("Cancel")}));
        QCOMPARE(captionBehind, QStringLiteral("стоп"));
        QVERIFY(movedBehind);
        // The failed conversion leaves the previous count in place.
        QCOMPARE(form->Field().N, 3);
        QCOMPARE(form->Button1->text(), QStringLiteral("стоп"));
        QVERIFY(form->Timer1->isActive());
    }

    void badCountReportsItsWholeTextEvenPastANul()
    {
        // Built from parts to keep the NUL inside a three-character string; a conversion through a
        // plain C string would end after the "1".
        const QString bad = QStringLiteral("1") + QChar(0) + QStringLiteral("2");
        form->Edit1->setText(bad);
        QCOMPARE(form->Edit1->text(), bad);
        QString text;
        WhenDialogOpens([&](QMessageBox *box) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(text, reportOf(bad.toStdString()));
    }

    void typedMarkupIsShownAsTyped()
    {
        // Tags in the box are what the user typed, not markup for the
        // dialog, whose own line breaks stay line breaks.
        const QString typed = QStringLiteral("<b>bold</b><img src=x>");
        setCount(*form, typed);
        QString text;
        // Starts as AutoText so that the final comparison fails if no label carrying the text is
        // found.
        Qt::TextFormat format = Qt::AutoText;
        WhenDialogOpens([&](QMessageBox *box) {
            text = box->text();
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (label->text() == text)
                    format = label->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(text, reportOf(typed.toStdString()));
        QCOMPARE(format, Qt::PlainText);
    }

    void badCountBeforeAnyStartTicksBlankWhiteFrames()
    {
        // The trailing space alone makes this count invalid. With nothing seeded before, N stays 0
        // and the frames have no discs.
        setCount(*form, QStringLiteral("5 "));
        WhenDialogOpens([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Field().N, 0);
        QTRY_COMPARE(pixel(*form, 272, 256), White);
    }

    void fastTogglesAndDialogsWhileTickingKeepCaptionAndTimerInAgreement()
    {
        // Two comparisons, because one is not enough: with the timer off, a caption that is
        // neither word would pass the first and fail the second.
        const auto agree = [this] {
            return (form->Button1->text() == QStringLiteral("стоп")) == form->Timer1->isActive()
                   && (form->Button1->text() == QStringLiteral("старт")) == !form->Timer1->isActive();
        };
        QSignalSpy ticks(form->Timer1, &QTimer::timeout);
        // Odd toggles start and even ones stop, so the thousandth leaves the timer off. Bad counts
        // fall on 1, 101, up to 901, which are starts.
        for (int toggle = 1; toggle <= 1000; ++toggle) {
            const bool starting = !form->Timer1->isActive();
            if (starting && toggle % 100 == 1) {
                // Now and then a bad count: the dialog is answered after a tick behind it.
                setCount(*form, QStringLiteral("abc"));
                WhenDialogOpens([&](QMessageBox *box) {
                    const qsizetype before = ticks.count();
                    QTRY_VERIFY(ticks.count() > before);
                    QVERIFY(agree());
                    box->button(QMessageBox::Ok)->click();
                });
            } else if (starting) {
                setCount(*form, QStringLiteral("30"));
            }
            QTest::mouseClick(form->Button1, Qt::LeftButton);
            QVERIFY2(agree(), qPrintable(QStringLiteral("toggle %1").arg(toggle)));
            // True for toggles 1, 51, up to 951: twenty waits of at least one tick each, which is
            // what the count of 20 after the loop relies on.
            if (toggle % 50 == 1 && form->Timer1->isActive()) { // let it tick now and then
                const qsizetype before = ticks.count();
                QTRY_VERIFY(ticks.count() > before);
            }
            QCoreApplication::processEvents();
        }
        QVERIFY(ticks.count() >= 20);
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->Button1->text(), QStringLiteral("старт"));
    }

    void residentSizeStaysTheSameOverALongRun()
    {
        if (AddressSanitized)
            QSKIP("AddressSanitizer's quarantine grows the resident size");
        // Seeds the field directly and leaves the timer off, so ticks are taken by hand without
        // waiting 100 ms for each.
        form->Field().SeedParticles(300);
        const auto ticks = [this](int count) {
            for (int k = 0; k < count; ++k) {
                form->Timer1Timer();
                // Delivers the repaints a tick has asked for, so that painting is part of what is
                // measured.
                QCoreApplication::processEvents();
            }
        };
        // The first 50 ticks let one-time allocations settle before the baseline is read.
        ticks(50);
        const long long afterShort = ResidentBytes();
        ticks(1500);
        const long long afterLong = ResidentBytes();
        // 262144 bytes over 1500 ticks allows about 174 bytes a tick, so even a small leak in each
        // tick exceeds it.
        QVERIFY2(afterLong - afterShort < 256 * 1024,
                 qPrintable(QStringLiteral("%1 -> %2 bytes").arg(afterShort).arg(afterLong)));
    }

    // Must stay last: ending the program's event loop ends every loop after it.
    void cancelEndsTheProgramWithExitCodeZero()
    {
        setCount(*form, QStringLiteral("x"));
        WhenDialogOpens([](QMessageBox *box) { box->button(QMessageBox::Cancel)->click(); });
        QEventLoop program;
        // Queued, not clicked at once, so that the click and its dialog happen inside
        // program.exec(), which stands in for the program's main loop.
        QTimer::singleShot(0, form->Button1, [this] { QTest::mouseClick(form->Button1, Qt::LeftButton); });
        // If Cancel does not end the loop within ten seconds, it ends with 99 and the comparison
        // fails instead of hanging.
        QTimer::singleShot(10000, &program, [&program] { program.exit(99); });
        QCOMPARE(program.exec(), 0);
    }

private:
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    // Set before the Application is built, since Qt picks its platform plugin then. A value
    // already in the environment is kept, so the tests can be run on another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    watersim::Application app(argc, argv);
    WatersimWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "unit1_test.moc"
