// The generator's seed: --seed read from the command line, every Start of a
// launch given it seeded with it, and the seed in use, the clock's too,
// shown in the measurements window and copied from there.
#include "brownsim/application.h"
#include "brownsim/measurementswindow.h"
#include "brownsim/tests/scatteredtable.h"
#include "brownsim/tests/settableclock.h"
#include "brownsim/unit1.h"
#include "common/programoptions.h"
#include "common/testsupport/window/polling.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using brownsim::MeasurementsWindow;
using brownsim::TForm1;

// Lets Qt's meta-type system carry the optional, which the seed column of seedOption_data() and
// its QFETCH need. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace {

// The clock as tests make it known: each reading is the one before plus one,
// from ClockStart; the readings taken are counted.
constexpr std::uint32_t ClockStart = 3000000000u;
// Serves both as the count of readings and as the offset of the next one, so init() sets it back
// to 0 to make the first seed of each test ClockStart.
int clockReadings = 0;
// The first reading gives 3000000000 and leaves the count at 1, the second gives 3000000001. These
// values exceed the largest signed 32-bit number, so a seed shown or parsed as signed would not
// match.
std::uint32_t countingClock() { return ClockStart + static_cast<std::uint32_t>(clockReadings++); }

// A run in form's window with the given settings, stopped once at least
// passes passes are measured; returns the passes the run made.
int runFor(TForm1 &form, int passes)
{
    MeasurementsWindow *window = form.Measurements();
    // The stop is arranged before the start because Button1Click() returns only once the run has
    // ended. The run may go past the number asked for before the stop takes effect, so callers
    // must compare with the returned count. The measurements window must already have been opened,
    // as its series is what counts the passes.
    WhenTrue([=] { return window->Series().Passes() >= passes; }, [&form] { form.Button2Click(); });
    form.Button1Click();
    return window->Series().Passes();
}

// Whether table holds, particle for particle, what a table of the same
// settings scattered from seed holds after passes passes.
bool isTheRunOf(const brownsim::ParticleTable &table, std::uint32_t seed, int passes)
{
    // The settings come from the table, so the expected run follows whatever the form's boxes gave
    // it. The area is left at the helpers' default of 840 by 568, so the form has to run in that
    // area too.
    auto expected = brownsim::ScatteredTable(
        {.radius = table.ParticleRadius, .maxSpeed = table.MaxSpeed, .count = table.ParticleCount, .seed = seed});
    brownsim::RunPasses(*expected, passes);
    for (int i = 1; i <= table.ParticleCount; ++i) {
        const brownsim::TParticle &p = table.Particles(i);
        const brownsim::TParticle &q = expected->Particles(i);
        // Positions and steps must match exactly: one particle moved differently is enough to tell
        // the runs apart.
        if (p.PosX != q.PosX || p.PosY != q.PosY || p.StepX != q.StepX || p.StepY != q.StepY)
            return false;
    }
    return true;
}

std::optional<ProgramOptions> read(std::vector<const char *> arguments, SeedOption seedOption, int &exitCode)
{
    // The parser expects the program's name first, as in a real command line. The pointers are
    // passed on uncopied, so the caller's strings must outlive this call.
    arguments.insert(arguments.begin(), "brownsim");
    std::vector<char *> argv;
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    return ReadProgramOptions(static_cast<int>(argv.size()), argv.data(), "brownsim", "", exitCode, seedOption);
}

} // namespace

class BrownsimSeed : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so every one starts with a
    // new table, a new form and an unread clock. The table is made first because the form is built
    // on it.
    void init()
    {
        clockReadings = 0;
        table = std::make_unique<brownsim::ParticleTable>();
        brownsim::SetClock(&countingClock);
        form = std::make_unique<TForm1>(*table);
        form->Edit1->setText(QStringLiteral("3"));
        form->Edit2->setText(QStringLiteral("9"));
        form->Edit3->setText(QStringLiteral("400"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        // The form goes before the table it was built on.
        form.reset();
        table.reset();
    }

    void seedOption_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<std::optional<std::uint32_t>>("seed");
        using Seed = std::optional<std::uint32_t>;
        // An empty optional, meaning no seed was given, must stay distinct from the next row's
        // seed of 0, which is a valid one.
        QTest::newRow("none") << QList<QByteArray>{"--measure"} << Seed();
        QTest::newRow("zero") << QList<QByteArray>{"--seed", "0"} << Seed(0);
        QTest::newRow("largest") << QList<QByteArray>{"--seed", "4294967295"} << Seed(4294967295u);
        // One more than the largest signed 32-bit number, 2147483647.
        QTest::newRow("above the boxes' decimal range") << QList<QByteArray>{"--seed=2147483648"} << Seed(2147483648u);
        // A leading zero must not switch to octal, which would read 0010 as 8.
        QTest::newRow("leading zeros, still decimal") << QList<QByteArray>{"--seed", "0010"} << Seed(10);
        QTest::newRow("$ hexadecimal") << QList<QByteArray>{"--seed", "$FFFFFFFF"} << Seed(4294967295u);
        QTest::newRow("0x lower case") << QList<QByteArray>{"--seed", "0xdeadbeef"} << Seed(0xdeadbeefu);
        QTest::newRow("0X") << QList<QByteArray>{"--seed", "0X10"} << Seed(16);
        // The limit is on the value, not on the number of digits: the zeros add nothing and 1f is
        // 31.
        QTest::newRow("x, zeros beyond eight digits") << QList<QByteArray>{"--seed", "x00000000001f"} << Seed(31);
        QTest::newRow("the last one given") << QList<QByteArray>{"--seed", "1", "--seed", "2"} << Seed(2);
    }
    void seedOption()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(std::optional<std::uint32_t>, seed);
        std::vector<const char *> argv;
        // The pointers lead into the byte arrays held by arguments, which lives until the end of
        // the function.
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        int exitCode = -1;
        const auto options = read(argv, SeedOption::Taken, exitCode);
        QVERIFY(options);
        QCOMPARE(options->seed, seed);
    }

    void seedIsAnUnknownOptionWhereNotTaken()
    {
        int exitCode = -1;
        QVERIFY(!read({"--seed", "5"}, SeedOption::NotTaken, exitCode));
        // A refused command line gives no options and sets the exit code to 2. The call after it
        // shows that other options are still read without the seed option.
        QCOMPARE(exitCode, 2);
        QVERIFY(read({"--measure"}, SeedOption::NotTaken, exitCode));
    }

    void aGivenSeedMakesEveryStartTheSameRun()
    {
        constexpr std::uint32_t Seed = 0xdeadbeefu;
        form->SetSeed(Seed);
        form->ToggleMeasurements();
        const int first = runFor(*form, 25);
        QVERIFY(isTheRunOf(*table, Seed, first));
        // The second run must match a fresh scatter from the seed, so a generator carrying on from
        // where the first run left it would fail here.
        const int second = runFor(*form, 40);
        QVERIFY(isTheRunOf(*table, Seed, second));
        QCOMPARE(clockReadings, 0); // the clock was never read
        QCOMPARE(form->SeedInUse(), Seed);
        // 3735928559 is 0xdeadbeef in decimal: the label shows the seed as an unsigned decimal,
        // whatever form it was given in.
        QCOMPARE(form->Measurements()->SeedLabel->text(),
                 QStringLiteral("Зерно генератора: 3735928559 (задано --seed)"));
    }

    void theClockSeedIsShownCopiedAndReplaysTheRun()
    {
        form->ToggleMeasurements();
        MeasurementsWindow *window = form->Measurements();
        QVERIFY(!window->CopySeedButton->isEnabled()); // nothing to copy before a Start
        const int passes = runFor(*form, 20);
        // One Start takes exactly one reading. A second one, for the label say, would show a seed
        // other than the one the run used.
        QCOMPARE(clockReadings, 1);
        QVERIFY(isTheRunOf(*table, ClockStart, passes)); // the reading shown is the one used
        QCOMPARE(window->SeedLabel->text(), QStringLiteral("Зерно генератора: 3000000000 (от часов)"));
        // The line breaks on both sides make sure the seed has a whole line to itself.
        QVERIFY(window->Csv().contains(QStringLiteral("\n# seed: 3000000000\n")));
        // Emptied first, so that text left from before cannot satisfy the comparison after the
        // click.
        QApplication::clipboard()->clear();
        QTest::mouseClick(window->CopySeedButton, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("3000000000"));

        // The next Start reads the clock anew.
        runFor(*form, 1);
        QCOMPARE(window->SeedLabel->text(), QStringLiteral("Зерно генератора: 3000000001 (от часов)"));

        // Given to another launch, the copied seed replays the first run.
        auto replayTable = std::make_unique<brownsim::ParticleTable>();
        TForm1 replay(*replayTable);
        // The seed alone does not fix a run: the three settings have to be the same as well.
        replay.Edit1->setText(form->Edit1->text());
        replay.Edit2->setText(form->Edit2->text());
        replay.Edit3->setText(form->Edit3->text());
        // Works because the button copies the bare number, without the label's words.
        replay.SetSeed(QApplication::clipboard()->text().toUInt());
        replay.show();
        replay.ToggleMeasurements();
        const int replayed = runFor(replay, passes);
        QVERIFY(isTheRunOf(*replayTable, ClockStart, replayed));
        // Still the two readings of the first form: a launch given a seed leaves the clock alone.
        QCOMPARE(clockReadings, 2);
    }

    void aWindowOpenedAfterAStartShowsItsSeed()
    {
        // Queued before the start, because Button1Click() returns only after the run has stopped;
        // the timer fires while the run handles events.
        QTimer::singleShot(0, form.get(), [this] { form->Button2Click(); });
        form->Button1Click();
        // Opened only now, so the window missed the Start and has to be given the seed that is
        // already in use.
        form->ToggleMeasurements();
        QCOMPARE(form->Measurements()->SeedLabel->text(), QStringLiteral("Зерно генератора: 3000000000 (от часов)"));
        QVERIFY(form->Measurements()->CopySeedButton->isEnabled());
    }

private:
    // Declared before form so that it is destroyed after it, should cleanup() not have emptied
    // both.
    std::unique_ptr<brownsim::ParticleTable> table;
    std::unique_ptr<TForm1> form;
};

int main(int argc, char *argv[])
{
    // The application object must exist before init() creates any widget, and has to outlive the
    // test object.
    brownsim::Application app(argc, argv);
    BrownsimSeed test;
    return QTest::qExec(&test, argc, argv);
}

#include "seed_test.moc"
