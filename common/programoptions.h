#pragma once

#include <cstdint>
#include <optional>

/// What a program's command line asks for.
struct ProgramOptions
{
    bool measure = false; ///< --measure: open the measurements window at start
    /// --seed N: the generator's state at every start, in place of the clock's reading
    std::optional<std::uint32_t> seed;
};

/// Whether a program takes --seed N.
enum class SeedOption : bool {
    NotTaken,
    Taken
};

/// Reads a program's command line: --measure, --help, --version, --seed N
/// where seedOption says it is taken (and the toolkit's own options, such as
/// -platform, which the application object reads later). Help and version go
/// to standard output and give exitCode 0; an unknown option, an argument the
/// program does not take or a seed that is not a whole number from 0 to
/// 4294967295 (decimal, or hexadecimal after "$", "x", "X", "0x" or "0X"; no
/// sign, no blanks) is said in one line on standard error and gives exitCode
/// 2. In both cases the program is to end with exitCode; otherwise the
/// options are returned. Needs no application object and no display.
std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode, SeedOption seedOption = SeedOption::NotTaken);
