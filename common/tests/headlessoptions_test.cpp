// The command line of a run without a window: what --run and its options
// read, what is refused in one line with exit code 2, the numbered file
// names of several runs, and the progress bar's line.
#include "common/programoptions.h"
#include "common/progressbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one call of ReadProgramOptions gave back. The exit code starts at -1, so a 0 or 2 seen by a
// test was written by the call.
struct Read
{
    std::optional<ProgramOptions> options;
    int exitCode = -1;
    std::string err;
};

// Builds a command line, has it read, and captures standard error around that call alone. The kind
// decides two more things: the program's name, and whether --seed is taken (brownsim) or not
// (watersim).
Read read(std::vector<std::string> arguments, HeadlessKind kind)
{
    // The name goes in before the pointers are gathered, because an insertion moves the strings.
    // It is also the word each refusal below starts with.
    arguments.insert(arguments.begin(), kind == HeadlessKind::Passes ? "brownsim" : "watersim");
    // These point into the strings of arguments, which must stay unchanged until the call returns.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    Read result;
    testing::internal::CaptureStderr();
    result.options = ReadProgramOptions(static_cast<int>(argv.size()), argv.data(), argv[0], "", result.exitCode,
                                        kind == HeadlessKind::Passes ? SeedOption::Taken : SeedOption::NotTaken, kind);
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(HeadlessOptions, ReadsEveryOptionAndLeavesTheBoxesTextsAsTyped)
{
    // Numbers are converted at once, hexadecimal included, so 0x10 becomes 16; radius, speed and
    // count come back as text, blank and dollar sign kept.
    const Read brownsim = read({"--run", "0x10", "--radius", " 7", "--speed", "$A", "--count", "-3", "--seed", "9",
                                "--runs", "4", "--csv", "a.csv", "--trajectory", "t.xyz", "--every", "5"},
                               HeadlessKind::Passes);
    // Both optionals must hold a value before run is bound to the inner one.
    ASSERT_TRUE(brownsim.options && brownsim.options->headless) << brownsim.err;
    const HeadlessOptions &run = *brownsim.options->headless;
    EXPECT_EQ(run.steps, 16);
    EXPECT_EQ(run.radius, " 7");
    EXPECT_EQ(run.speed, "$A");
    EXPECT_EQ(run.count, "-3"); // the box's to judge
    EXPECT_EQ(run.runs, 4);
    EXPECT_EQ(run.csv, "a.csv");
    EXPECT_EQ(run.trajectory, "t.xyz");
    EXPECT_EQ(run.every, 5);
    EXPECT_EQ(brownsim.options->seed, 9u);

    // The largest step count accepted; one more, 2147483648, is among the refusals below.
    const Read watersim = read({"--run", "2147483647", "--start", "3", "--csv", "w.csv"}, HeadlessKind::Ticks);
    ASSERT_TRUE(watersim.options && watersim.options->headless) << watersim.err;
    EXPECT_EQ(watersim.options->headless->steps, 2147483647);
    EXPECT_EQ(watersim.options->headless->start, 3);
    EXPECT_FALSE(watersim.options->headless->count); // the box's default, for the program to fill in
    // No --every was given here, so this 1 is its default.
    EXPECT_EQ(watersim.options->headless->every, 1);

    // Without --run the command line is still accepted, but headless stays empty.
    const Read window = read({"--measure"}, HeadlessKind::Ticks);
    ASSERT_TRUE(window.options);
    EXPECT_FALSE(window.options->headless);
}

struct Refusal
{
    HeadlessKind kind;
    std::vector<std::string> arguments;
    // The whole message but for its final newline, which the comparison adds.
    std::string line;
};

TEST(HeadlessOptions, RefusesInOneLineWithExitCodeTwo)
{
    const std::string whole = "expected a whole number from 1 to 2147483647.";
    // Some rows need working out. Seed 4294967294 with 3 runs would use 4294967294, 4294967295 and
    // 4294967296, the last of them past 32 bits. A newline inside a value must come out as \x0a,
    // or the refusal would take two lines. An option that belongs to the other program is reported
    // as unknown, not as misplaced.
    const std::vector<Refusal> cases{
        {HeadlessKind::Passes, {"--run", "0", "--csv", "a"}, "brownsim: invalid value '0' for '--run': " + whole},
        {HeadlessKind::Passes,
         {"--run", "2147483648", "--csv", "a"},
         "brownsim: invalid value '2147483648' for '--run': " + whole},
        {HeadlessKind::Passes, {"--run", "-5", "--csv", "a"}, "brownsim: invalid value '-5' for '--run': " + whole},
        {HeadlessKind::Ticks,
         {"--run", "5", "--start", "1\n", "--csv", "a"},
         "watersim: invalid value '1\\x0a' for '--start': " + whole},
        {HeadlessKind::Passes,
         {"--run", "5", "--runs", "0", "--csv", "a"},
         "brownsim: invalid value '0' for '--runs': " + whole},
        {HeadlessKind::Passes,
         {"--run", "5", "--trajectory", "t", "--every", "x"},
         "brownsim: invalid value 'x' for '--every': " + whole},
        {HeadlessKind::Passes, {"--run", "5"}, "brownsim: option '--run' needs '--csv FILE' or '--trajectory FILE'."},
        {HeadlessKind::Passes, {"--run", "5", "--csv", ""}, "brownsim: option '--csv' needs a file name."},
        {HeadlessKind::Passes, {"--csv", "a"}, "brownsim: option '--csv' needs --run."},
        {HeadlessKind::Ticks, {"--count", "5"}, "watersim: option '--count' needs --run."},
        {HeadlessKind::Passes,
         {"--run", "5", "--csv", "a", "--every", "2"},
         "brownsim: option '--every' needs --trajectory."},
        {HeadlessKind::Passes,
         {"--run", "5", "--csv", "a", "--measure"},
         "brownsim: options '--measure' and '--run' exclude each other."},
        {HeadlessKind::Passes,
         {"--run", "5", "--csv", "a", "--seed", "4294967294", "--runs", "3"},
         "brownsim: '--seed' 4294967294 with '--runs' 3 gives seeds past 4294967295."},
        {HeadlessKind::Passes, {"--run", "5", "--csv", "a", "--start", "2"}, "brownsim: Unknown option 'start'."},
        {HeadlessKind::Ticks, {"--run", "5", "--csv", "a", "--runs", "2"}, "watersim: Unknown option 'runs'."},
        {HeadlessKind::Ticks, {"--run", "5", "--csv", "a", "--radius", "2"}, "watersim: Unknown option 'radius'."},
    };
    for (const Refusal &refusal : cases) {
        const Read result = read(refusal.arguments, refusal.kind);
        EXPECT_FALSE(result.options) << refusal.line;
        EXPECT_EQ(result.exitCode, 2) << refusal.line;
        // Equality, not a search: a usage text or a second line after the refusal would fail here.
        EXPECT_EQ(result.err, refusal.line + "\n");
    }
    // The last seed of the runs may be the largest.
    EXPECT_TRUE(
        read({"--run", "5", "--csv", "a", "--seed", "4294967293", "--runs", "3"}, HeadlessKind::Passes).options);
}

TEST(HeadlessOptions, HelpListsEachProgramsOwnRunOptions)
{
    // Help goes to standard output, which read() does not capture, so that capture is opened
    // around the call here. Asking for help ends with code 0, unlike a refusal.
    const auto help = [](HeadlessKind kind) {
        testing::internal::CaptureStdout();
        const Read result = read({"--help"}, kind);
        EXPECT_EQ(result.exitCode, 0);
        return testing::internal::GetCapturedStdout();
    };
    const std::string brownsim = help(HeadlessKind::Passes);
    const std::string watersim = help(HeadlessKind::Ticks);
    // The blanks on both sides make a match cover the option with its whole placeholder, so a line
    // for --runs cannot pass for --run.
    for (const char *option : {"  --run PASSES ", "  --radius R ", "  --speed S ", "  --count N ", "  --runs M ",
                               "  --csv FILE ", "  --trajectory FILE ", "  --every K "})
        EXPECT_NE(brownsim.find(option), std::string::npos) << option;
    for (const char *option :
         {"  --run TICKS ", "  --count N ", "  --start K ", "  --csv FILE ", "  --trajectory FILE "})
        EXPECT_NE(watersim.find(option), std::string::npos) << option;
    // Searched by bare name, so even a mention inside another option's description would fail.
    EXPECT_EQ(brownsim.find("--start"), std::string::npos);
    EXPECT_EQ(watersim.find("--runs"), std::string::npos);
    EXPECT_EQ(watersim.find("--radius"), std::string::npos);
    // The size of a trajectory, said before it is written.
    EXPECT_NE(brownsim.find("около 170 МБ"), std::string::npos);
}

TEST(HeadlessOptions, NumbersTheFilesOfSeveralRunsBeforeTheExtension)
{
    // The number goes before the last dot of the file name. Dots in folder names do not count, so
    // a.b/out becomes a.b/out-2, and a name whose only dot comes first has no extension, so .csv
    // becomes .csv-2. A dot at the end still counts: run. becomes run-2. with the dot kept.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"out.csv", "out-2.csv"},
        {"out", "out-2"},
        {"a.b/out", "a.b/out-2"},
        {"a.b/out.tar.csv", "a.b/out.tar-2.csv"},
        {".csv", ".csv-2"},
        {"dir/.hidden", "dir/.hidden-2"},
        {"/tmp/x.y/run.", "/tmp/x.y/run-2."},
    };
    for (const auto &[path, numbered] : cases)
        EXPECT_EQ(NumberedPath(path, 2), numbered) << path;
}

TEST(ProgressBar, LineShowsTheStepsTheRateAndTheTimeLeft)
{
    // With no time elapsed there is no rate to divide by, so the rate and the time left are both
    // missing from the line.
    EXPECT_EQ(ProgressLine(0, 1000, 0, "проходов", 10), "[          ] 0 из 1000 проходов");
    // 600 steps in 4 seconds make 150 a second; the 400 left need 2.67 seconds, shown as 0:03. Six
    // tenths of the steps fill 6 of the 10 cells.
    EXPECT_EQ(ProgressLine(600, 1000, 4, "проходов", 10),
              "[######    ] 600 из 1000 проходов, 150 в секунду, осталось 0:03");
    // Slow: a decimal in the rate, and the seconds left rounded up.
    EXPECT_EQ(ProgressLine(1, 100, 4, "тиков", 10), "[          ] 1 из 100 тиков, 0.2 в секунду, осталось 6:36");
    // At one step a second the 3723 left take 3723 seconds, which is 1:02:03: hours appear once
    // they are needed. In the slow case above, the 6:36 comes from the exact rate of 0.25, since
    // 99 / 0.25 is 396 seconds, and not from the 0.2 shown.
    EXPECT_EQ(ProgressLine(1, 3724, 1, "тиков", 4), "[    ] 1 из 3724 тиков, 1.0 в секунду, осталось 1:02:03");
    EXPECT_EQ(ProgressLine(1000, 1000, 2, "проходов", 4), "[####] 1000 из 1000 проходов, 500 в секунду, осталось 0:00");
}

} // namespace
