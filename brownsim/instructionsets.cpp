#include "brownsim/instructionsets.h"

#include "common/cpufeatures.h"
#include "common/forcedpath.h"

namespace brownsim {

namespace {

// The index's paths as PARTICLESIMS_PATH names them (brownsim:NAME), the
// searches in NeighbourSearch's order, then "avx2": the searches chosen as on
// a processor with AVX2 alone, so that such a machine can be measured and
// tested on one with AVX-512. Read once.
constexpr int AsAvx2 = 6;

int forcedIndexPath()
{
    static const int forced = [] {
        const bool avx2 = cpufeatures::Avx2Bmi();
        const NamedPath paths[] = {{"scan", true},   {"lists", true}, {"slots", avx2}, {"bands", avx2},
                                   {"sweep", avx2},  {"marks", avx2}, {"avx2", avx2}};
        return ForcedPath({"brownsim", paths, 0, 1});
    }();
    return forced;
}

} // namespace

bool HasAvx2()
{
    static const bool has = cpufeatures::Avx2Bmi();
    return has;
}

bool HasAvx512()
{
    static const bool has = cpufeatures::Avx512Sweep() && forcedIndexPath() != AsAvx2;
    return has;
}

int ForcedSearch()
{
    const int forced = forcedIndexPath();
    return forced == AsAvx2 ? -1 : forced;
}

InstructionSet PresentInstructionSet()
{
    return HasAvx512() && HasAvx2() ? InstructionSet::Avx512
           : HasAvx2()              ? InstructionSet::Avx2
                                    : InstructionSet::Portable;
}

} // namespace brownsim
