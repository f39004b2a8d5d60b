/*
 * Turns the text of PARTICLESIMS_PATH into the index of the path one choice must take, or -1 where
 * it stays free. entries() splits and checks the list and reduces it to a general word and the
 * choice's own path name; ForcedPathIn() resolves these to an index, the own name first.
 * ForcedPath() adds the environment and ends the process on a refused value, while
 * ForcedEverywhere() wants only the general word and treats a refused value as no match.
 */
#include "common/forcedpath.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Every choice an entry may name, so that a misspelt one is refused by every
// program and not only by the one it was meant for.
constexpr std::array<std::string_view, 3> Choices = {"watersim", "brownsim", "circles"};

bool known(std::string_view choice)
{
    for (std::string_view c : Choices) {
        if (c == choice)
            return true;
    }
    return false;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Lists unavailable paths as well, since the message using it is about unknown names.
std::string pathNames(const PathChoice &choice)
{
    std::string names;
    for (const NamedPath &p : choice.paths)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

// The general entry of value (empty where there is none) and choice's own
// one (none where there is none); false with error set when an entry is malformed or repeated.
bool entries(std::string_view value, std::string_view choice, std::string_view &general,
             std::optional<std::string_view> &own, std::string &error)
{
    // Both results are views into value's text, so they are usable only as long as that text is.
    general = {};
    own.reset();
    bool sawGeneral = false;
    while (true) {
        const std::size_t comma = value.find(',');
        // Without a comma, the length npos takes all that is left. A trailing comma, as in
        // "literal,", leaves an empty last entry, which is refused below.
        const std::string_view entry = value.substr(0, comma);
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos) {
            if (entry != "literal" && entry != "portable") {
                error = "PARTICLESIMS_PATH: unknown entry " + quoted(entry)
                        + " (literal, portable or CHOICE:PATH with CHOICE watersim, brownsim or circles)";
                return false;
            }
            if (sawGeneral) {
                error = "PARTICLESIMS_PATH: more than one of literal and portable";
                return false;
            }
            sawGeneral = true;
            general = entry;
        } else {
            const std::string_view name = entry.substr(0, colon);
            if (!known(name)) {
                error = "PARTICLESIMS_PATH: unknown choice " + quoted(name) + " in " + quoted(entry)
                        + " (watersim, brownsim or circles)";
                return false;
            }
            // An entry for another choice is checked only up to its name; its path name is left to
            // the program that knows those paths.
            if (name == choice) {
                if (own) {
                    error = "PARTICLESIMS_PATH: " + std::string(choice) + " named twice";
                    return false;
                }
                // "watersim:" stores an empty name, which still counts as given, so the lookup
                // runs instead of falling back to the general word.
                own = entry.substr(colon + 1);
            }
        }
        if (comma == std::string_view::npos)
            return true;
        value.remove_prefix(comma + 1);
    }
}

} // namespace

std::optional<int> ForcedPathIn(std::string_view value, const PathChoice &choice, std::string &error)
{
    if (value.empty())
        return -1;
    std::string_view general;
    std::optional<std::string_view> own;
    if (!entries(value, choice.name, general, own, error))
        return std::nullopt;
    // Reached when the list names only other choices.
    if (!own && general.empty())
        return -1;
    if (!own)
        return general == "literal" ? choice.literal : choice.portable;
    // The position found is the result, so paths must stay in the order of the choice's enum. With
    // "literal,brownsim:lists", brownsim gets the index of lists and watersim its literal path.
    for (std::size_t i = 0; i < choice.paths.size(); ++i) {
        if (choice.paths[i].name != *own)
            continue;
        if (!choice.paths[i].available) {
            error = "PARTICLESIMS_PATH: " + std::string(choice.name) + "'s path " + quoted(*own)
                    + " is not available on this processor";
            return std::nullopt;
        }
        return static_cast<int>(i);
    }
    error = "PARTICLESIMS_PATH: " + std::string(choice.name) + " has no path " + quoted(*own) + " (" + pathNames(choice)
            + ")";
    return std::nullopt;
}

int ForcedPath(const PathChoice &choice)
{
    const char *path = std::getenv("PARTICLESIMS_PATH");
    if (path == nullptr || *path == '\0') {
        const char *literal = std::getenv("PARTICLESIMS_LITERAL");
        // Any other text forces the literal path, even "no".
        const bool forced = literal != nullptr && std::string_view(literal) != "" && std::string_view(literal) != "0";
        return forced ? choice.literal : -1;
    }
    std::string error;
    const std::optional<int> forced = ForcedPathIn(path, choice, error);
    if (!forced) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
        std::exit(2);
    }
    return *forced;
}

bool ForcedEverywhere(std::string_view word)
{
    const char *path = std::getenv("PARTICLESIMS_PATH");
    if (path == nullptr)
        return false;
    std::string_view general;
    std::optional<std::string_view> own;
    std::string error;
    // The empty choice name equals no known one, so own stays unset and entries for single choices
    // are only checked for form and name.
    return entries(path, {}, general, own, error) && general == word;
}
