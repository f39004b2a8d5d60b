#pragma once

#include <optional>

/// What a program's command line asks for.
struct ProgramOptions
{
    bool measure = false; ///< --measure: open the measurements window at start
};

/// Reads a program's command line: --measure, --help, --version (and the
/// toolkit's own options, such as -platform, which the application object
/// reads later). Help and version go to standard output and give exitCode 0;
/// an unknown option or an argument the program does not take is said in one
/// line on standard error and gives exitCode 2. In both cases the program is
/// to end with exitCode; otherwise the options are returned. The help is in
/// Russian, description (UTF-8) under its first line. Needs no application
/// object and no display.
std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode);
