#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// A run without a window, as the command line asks for it (--run and what
/// goes with it). The boxes' texts are kept as typed, for the program to
/// read as its boxes do; the other values are read here.
struct HeadlessOptions
{
    std::int32_t steps = 0;            ///< --run N: passes or ticks, 1 to 2147483647
    std::optional<std::string> radius; ///< --radius R (brownsim), as typed
    std::optional<std::string> speed;  ///< --speed S (brownsim), as typed
    std::optional<std::string> count;  ///< --count N, as typed
    std::int32_t start = 1;            ///< --start K (watersim): the K-th start of a launch
    std::int32_t runs = 1;             ///< --runs M (brownsim): runs at once, seeds K, K+1, ...
    std::string csv;                   ///< --csv FILE; empty when not asked for
    std::string trajectory;            ///< --trajectory FILE; empty when not asked for
    std::int32_t every = 1;            ///< --every K: a trajectory frame every K passes or ticks
};

/// What a program's command line asks for.
struct ProgramOptions
{
    bool measure = false; ///< --measure: open the measurements window at start
    /// --seed N: the generator's state at every start, in place of the clock's reading
    std::optional<std::uint32_t> seed;
    /// --run: a run without a window, in place of the window
    std::optional<HeadlessOptions> headless;
};

/// Whether a program takes --seed N.
enum class SeedOption : bool {
    NotTaken,
    Taken
};

/// Which run without a window a program offers: none, brownsim's (--run
/// PASSES with --radius, --speed, --count, --runs) or watersim's (--run
/// TICKS with --count, --start); both with --csv, --trajectory and --every.
enum class HeadlessKind {
    None,
    Passes,
    Ticks
};

/// The file name of run k (from 1) of several written under path: "-k"
/// before the extension of its last component ("out.csv" gives "out-2.csv",
/// "out" gives "out-2", "dir.d/.csv" gives "dir.d/.csv-2").
std::string NumberedPath(const std::string &path, int k);

/// Reads a program's command line: --measure, --help, --version, --seed N
/// where seedOption says it is taken, the run without a window that
/// headless names (and the toolkit's own options, such as -platform, which
/// the application object reads later). Help and version go to standard
/// output and give exitCode 0; an unknown option, an argument the program
/// does not take, a seed that is not a whole number from 0 to 4294967295
/// (decimal, or hexadecimal after "$", "x", "X", "0x" or "0X"; no sign, no
/// blanks), a count of passes, ticks, runs, a start or an interval that is
/// not such a number from 1 to 2147483647, an option of a run without --run,
/// --run without --csv or --trajectory, an empty file name, or --measure
/// with --run, is said in one line on standard error and gives exitCode 2.
/// In both cases the program is to end with exitCode; otherwise the options
/// are returned. Needs no application object and no display.
std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode, SeedOption seedOption = SeedOption::NotTaken,
                                                 HeadlessKind headless = HeadlessKind::None);
