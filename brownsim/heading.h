#pragma once

// A particle's heading turned into its steps (HeadingFor, what the particle
// table scatters with), and behind it the extended sin and cos, tabled for
// the 360 whole degrees, with the two ways of turning them into steps: those
// are for the table's tests.

#include <array>
#include <cstdint>

namespace brownsim {

/// Steps for a heading of degrees (0 straight down, 90 to the right, below
/// 360) at speed: sin and cos times speed in extended precision, rounded to
/// nearest, ties to even. Also gives the heading in radians.
struct Heading
{
    double Angle;
    std::int32_t StepX;
    std::int32_t StepY;
};
Heading HeadingFor(std::uint32_t degrees, std::uint8_t speed);

/// One whole-degree heading: the angle in radians and the x87 encodings
/// (64-bit significand, 16 bits of sign and biased exponent) of the C
/// library's extended sin and cos of it.
struct HeadingBits
{
    double Angle;
    std::uint64_t SinSignificand;
    std::uint16_t SinSignExponent;
    std::uint64_t CosSignificand;
    std::uint16_t CosSignExponent;
};

/// Degrees 0..359, generated on x86-64 by brownsim_headingtable_gen.
extern const std::array<HeadingBits, 360> HeadingTable;

/// HeadingFor from the table, degrees < 360: the product with the speed and
/// the rounding to a whole number in exact integer arithmetic.
Heading TabledHeadingFor(std::uint32_t degrees, std::uint8_t speed);

/// HeadingFor from the C library's extended sin and cos: the production path
/// where long double is the x87 format, and the source of the table (it means
/// nothing elsewhere).
Heading LibraryHeadingFor(std::uint32_t degrees, std::uint8_t speed);
/// The table's entry for degrees as the C library gives it (x87 only).
HeadingBits LibraryHeadingBits(std::uint32_t degrees);

} // namespace brownsim
