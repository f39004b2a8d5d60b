#pragma once

#include "common/extended.h"

#include <cmath>

namespace watersim {

/// v truncated towards zero, for v whose truncation fits an int, without
/// switching the x87 control word (as a plain conversion does, twice).
inline int TruncateTowardsZero(long double v)
{
    // frndint rounds to a whole number in the current rounding mode, so r lies
    // less than 1 from v; where it went past v away from zero, one step back
    // towards zero gives trunc(v). r is then whole and within int's
    // range, so it converts to double exactly and SSE's truncating
    // conversion to int keeps it.
    long double r = std::rint(v);
    if (v >= 0 ? r > v : r < v)
        r += v >= 0 ? -1 : 1;
    return static_cast<int>(static_cast<double>(r));
}

/// The same for the software extended type, whose conversion truncates.
inline int TruncateTowardsZero(SoftExtended v) { return static_cast<int>(v); }

/// The box a particle's circle is drawn in, in whole drawing-area pixels.
struct CircleBox
{
    int left, top, right, bottom;
};

/// The box of the circle of a particle at (x, y) with size factor m: each
/// corner coordinate x -+ 5 m, y -+ 5 m evaluated in extended precision from
/// the floats and truncated towards zero. Each truncation must fit an int.
inline CircleBox CircleBoxOf(float x, float y, float m)
{
    using Ext = Extended;
    constexpr float Five = 5;
    const Ext r = Ext(Five) * Ext(m);
    return {TruncateTowardsZero(Ext(x) - r), TruncateTowardsZero(Ext(y) - r), TruncateTowardsZero(Ext(x) + r),
            TruncateTowardsZero(Ext(y) + r)};
}

} // namespace watersim
