#include "brownsim/heading.h"

#include "common/extended.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brownsim {

namespace {
// The 64-bit value of pi, widened: with the extended-precision pi, 30 degrees
// would round to just above pi / 6, and a speed-1 particle heading there
// would step sideways instead of straight down.
constexpr long double Pi = std::numbers::pi;

double libraryAngle(std::uint32_t degrees) { return static_cast<double>(static_cast<long double>(degrees) * Pi / 180); }

// v rounded to the nearest whole number, ties to even, for |v| < 2^31.
std::int32_t nearestWhole(SoftExtended v)
{
    const std::uint64_t m = v.Significand();
    const int exponent = (v.SignExponent() & 0x7FFF) - 16383;
    if (m == 0 || exponent < -1)
        return 0; // below a half (subnormals included)
    assert(exponent < 31);
    const int shift = 63 - exponent; // 33..64
    std::uint64_t whole = shift == 64 ? 0 : m >> shift;
    const std::uint64_t rest = shift == 64 ? m : m & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1)))
        ++whole;
    const auto magnitude = static_cast<std::int32_t>(whole);
    return (v.SignExponent() & 0x8000) ? -magnitude : magnitude;
}
} // namespace

Heading TabledHeadingFor(std::uint32_t degrees, std::uint8_t speed)
{
    assert(degrees < HeadingTable.size());
    const HeadingBits &h = HeadingTable[degrees];
    // The product rounds to 64 bits as the x87 rounds it, then to a whole number.
    const SoftExtended v = speed;
    const SoftExtended x = SoftExtended::FromBits(h.SinSignificand, h.SinSignExponent) * v;
    const SoftExtended y = SoftExtended::FromBits(h.CosSignificand, h.CosSignExponent) * v;
    return Heading{h.Angle, nearestWhole(x), nearestWhole(y)};
}

Heading LibraryHeadingFor(std::uint32_t degrees, std::uint8_t speed)
{
    const double angle = libraryAngle(degrees);
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const long double x = std::nearbyint(std::sin(static_cast<long double>(angle)) * speed);
    const long double y = std::nearbyint(std::cos(static_cast<long double>(angle)) * speed);
    return Heading{angle, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

HeadingBits LibraryHeadingBits(std::uint32_t degrees)
{
    const double angle = libraryAngle(degrees);
    const long double s = std::sin(static_cast<long double>(angle));
    const long double c = std::cos(static_cast<long double>(angle));
    HeadingBits bits{angle, 0, 0, 0, 0};
    std::memcpy(&bits.SinSignificand, &s, 8);
    std::memcpy(&bits.SinSignExponent, reinterpret_cast<const char *>(&s) + 8, 2);
    std::memcpy(&bits.CosSignificand, &c, 8);
    std::memcpy(&bits.CosSignExponent, reinterpret_cast<const char *>(&c) + 8, 2);
    return bits;
}

Heading HeadingFor(std::uint32_t degrees, std::uint8_t speed)
{
    if constexpr (ExtendedIsX87)
        return LibraryHeadingFor(degrees, speed);
    else
        return TabledHeadingFor(degrees, speed);
}

} // namespace brownsim
