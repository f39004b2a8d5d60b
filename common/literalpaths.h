#pragma once

#include "common/forcedpath.h"

#include <cstdlib>
#include <string_view>

/// True when the environment variable PARTICLESIMS_LITERAL was set to
/// anything but empty or "0", or PARTICLESIMS_PATH to the general entry
/// "literal", when the program first asked: every fast path then gives way
/// to its literal one, as a diagnostic. Read once, so a program's choice of
/// paths never changes while it runs.
inline bool LiteralPathsForced()
{
    static const bool forced = [] {
        const char *value = std::getenv("PARTICLESIMS_LITERAL");
        return (value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0")
               || ForcedEverywhere("literal");
    }();
    return forced;
}
