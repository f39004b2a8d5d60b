#pragma once

// The one name for the x87 80-bit extended format the cores evaluate in:
// long double where the compiler's long double is that format (x86-64), the
// software type elsewhere, or everywhere when the build forces it
// (PARTICLESIMS_SOFT_EXTENDED). Either gives the same bits.

#include "common/softextended.h"

#include <limits>
#include <type_traits>

/// True when long double is the x87 80-bit extended format.
inline constexpr bool LongDoubleIsX87 = std::numeric_limits<long double>::digits == 64
                                        && std::numeric_limits<long double>::max_exponent == 16384
                                        && std::numeric_limits<long double>::is_iec559;

#ifdef PARTICLESIMS_SOFT_EXTENDED
inline constexpr bool ExtendedIsX87 = false;
#else
inline constexpr bool ExtendedIsX87 = LongDoubleIsX87;
#endif

/// The extended type the cores compute with.
using Extended = std::conditional_t<ExtendedIsX87, long double, SoftExtended>;
