#pragma once

// The processor's instruction sets as the close-particle index sees them:
// the one place where the index asks, so that every search and kernel agrees.

namespace brownsim {

/// The instruction sets the close-particle index's kernels are written for.
enum class InstructionSet {
    Portable, ///< none of the below
    Avx2,     ///< HasAvx2() without HasAvx512()
    Avx512,   ///< HasAvx512()
};

/// The best of them this processor has, as HasAvx2() and HasAvx512() see it.
InstructionSet PresentInstructionSet();

/// True where the processor has AVX2 and BMI1, which the slots', rows' and
/// bands' kernels and the AVX2 sweep use.
bool HasAvx2();

/// True where the processor has AVX-512 F, BW and VBMI2 with POPCNT, which
/// the AVX-512 sweep and runs use, unless PARTICLESIMS_PATH names brownsim:avx2
/// (common/forcedpath.h): then the index runs as on a processor with AVX2
/// alone, to measure and test that machine here. Read once.
bool HasAvx512();

/// The search PARTICLESIMS_PATH forces on the index, as its place in
/// NeighbourSearch's order (brownsim:scan 0, lists, slots, bands, sweep,
/// marks 5; "literal" and PARTICLESIMS_LITERAL=1 the scan, "portable" the
/// lists), or -1 when it forces none. A refused value ends the program with
/// one line and exit code 2, at the first call.
int ForcedSearch();

} // namespace brownsim
