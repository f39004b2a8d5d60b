#include "brownsim/instructionsets.h"

#include <cstdlib>
#include <string_view>

namespace brownsim {

bool HasAvx2()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return has;
#else
    return false;
#endif
}

bool HasAvx512()
{
#if defined(__x86_64__)
    static const bool has = [] {
        const char *off = std::getenv("PARTICLESIMS_NO_AVX512");
        if (off != nullptr && std::string_view(off) != "" && std::string_view(off) != "0")
            return false;
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    }();
    return has;
#else
    return false;
#endif
}

InstructionSet PresentInstructionSet()
{
    return HasAvx512() && HasAvx2() ? InstructionSet::Avx512
           : HasAvx2()              ? InstructionSet::Avx2
                                    : InstructionSet::Portable;
}

} // namespace brownsim
