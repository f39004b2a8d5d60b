#pragma once

// What the processor offers the fast paths, asked of it at run time. Every
// Available() reads it here and nowhere else. On any other architecture than
// x86-64 every answer is false, and the x86-only sources (listed once in
// their folder's CMakeLists.txt, under X86_64) are not built: their paths
// are then never available, so nothing calls into them.

namespace cpufeatures {

/// True where the program is built for x86-64, the only architecture with
/// processor-specific paths.
inline constexpr bool X86_64 =
#if defined(__x86_64__)
    true;
#else
    false;
#endif

#if defined(__x86_64__)
/// AVX: the drawing area's stamp.
inline bool Avx() { return __builtin_cpu_supports("avx"); }
/// AVX2 and FMA: watersim's fast step.
inline bool Avx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
/// AVX2 and BMI: brownsim's slots, bands, sweep and marks.
inline bool Avx2Bmi() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"); }
/// AVX-512 F, BW and VBMI2 with POPCNT: brownsim's sweep and its wide runs.
inline bool Avx512Sweep()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
           && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}
#else
inline bool Avx() { return false; }
inline bool Avx2Fma() { return false; }
inline bool Avx2Bmi() { return false; }
inline bool Avx512Sweep() { return false; }
#endif

} // namespace cpufeatures
