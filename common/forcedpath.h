#pragma once

// The one switch that forces any path: the environment variable
// PARTICLESIMS_PATH, read once, as the program starts. Its value is a list
// of entries separated by commas:
//   literal          every choice takes its literal path (as PARTICLESIMS_LITERAL=1)
//   portable         every choice takes the path it takes where the processor
//                    has none of its own (as on arm64)
//   PROGRAM:NAME     one choice takes the path NAME: watersim:avx2,
//                    brownsim:lists, circles:rows, ...
// An entry for one choice wins over a general one; the same choice named
// twice, an entry of no such form, an unknown choice or path, or a path this
// processor cannot run is refused. PARTICLESIMS_PATH, where set, wins over
// PARTICLESIMS_LITERAL.

#include <optional>
#include <span>
#include <string>
#include <string_view>

/// One path a choice may be forced onto: its name and whether this machine runs it.
struct NamedPath
{
    std::string_view name;
    bool available;
};

/// One choice of path (a program's step or search, the drawing area's circles):
/// its name, its paths in its enum's order, and which of them "literal" and
/// "portable" mean for it.
struct PathChoice
{
    std::string_view name;
    std::span<const NamedPath> paths;
    int literal;
    int portable;
};

/// The index in choice.paths of the path that value (PARTICLESIMS_PATH's text)
/// forces, -1 when it forces none; std::nullopt with error set to one line when
/// value is refused (see above).
std::optional<int> ForcedPathIn(std::string_view value, const PathChoice &choice, std::string &error);

/// ForcedPathIn for this process's PARTICLESIMS_PATH, or with only
/// PARTICLESIMS_LITERAL set (not empty or "0") the literal path; -1 when
/// neither forces one. A refused value is written to standard error in one
/// line and the process exits with code 2.
int ForcedPath(const PathChoice &choice);

/// True when PARTICLESIMS_PATH's general entry is word ("literal", "portable").
bool ForcedEverywhere(std::string_view word);
