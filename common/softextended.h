#pragma once

// The x87 80-bit extended format in software: a 64-bit significand with an
// explicit integer bit, a 15-bit exponent and a sign, every operation rounded
// to nearest with ties to even, as the x87 unit does in its default control
// word (precision 64 bits, round to nearest, every exception masked).
//
// Range. Every finite result is exact over the format's whole range, its
// extended subnormals included: operands are unpacked into a 64-bit
// significand and an exponent held in an int (wide enough for any product or
// quotient of two operands), and one rounding routine packs every result,
// shifting it into the subnormal range below 2^-16382 and turning it into an
// infinity above the largest finite value. So no result takes a different
// route for being large or small; the cores' expressions of at most four
// float factors stay within 2^-600 and 2^600 anyway, far from both ends.
// Infinities and the invalid operations (inf - inf, 0 * inf, 0 / 0, the
// square root of a negative) behave as on the x87; a NaN result is a quiet NaN
// but its payload is not promised to be the x87's.
//
// Pseudo-denormals and the other encodings the x87 no longer produces are
// never built from floats, doubles or integers and are not handled.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

class SoftExtended
{
public:
    constexpr SoftExtended() = default;
    /// Exact, like every conversion into the format.
    constexpr SoftExtended(float v) { *this = fromIeee<std::uint32_t, 23, 8>(std::bit_cast<std::uint32_t>(v)); }
    constexpr SoftExtended(double v) { *this = fromIeee<std::uint64_t, 52, 11>(std::bit_cast<std::uint64_t>(v)); }
    constexpr SoftExtended(int v)
        : SoftExtended(static_cast<long long>(v))
    {}
    constexpr SoftExtended(unsigned v)
        : SoftExtended(static_cast<unsigned long long>(v))
    {}
    constexpr SoftExtended(long v)
        : SoftExtended(static_cast<long long>(v))
    {}
    constexpr SoftExtended(unsigned long v)
        : SoftExtended(static_cast<unsigned long long>(v))
    {}
    constexpr SoftExtended(long long v)
    {
        const bool negative = v < 0;
        *this = SoftExtended(negative ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
        if (negative)
            m_signExponent |= SignBit;
    }
    constexpr SoftExtended(unsigned long long v)
    {
        if (v == 0)
            return;
        const int lead = std::countl_zero(static_cast<std::uint64_t>(v));
        m_significand = static_cast<std::uint64_t>(v) << lead;
        m_signExponent = static_cast<std::uint16_t>(Bias + 63 - lead);
    }

    /// The value with the given x87 encoding: significand (integer bit
    /// included) and the 16 bits of sign and biased exponent.
    static constexpr SoftExtended FromBits(std::uint64_t significand, std::uint16_t signExponent)
    {
        SoftExtended e;
        e.m_significand = significand;
        e.m_signExponent = signExponent;
        return e;
    }
    constexpr std::uint64_t Significand() const { return m_significand; }
    constexpr std::uint16_t SignExponent() const { return m_signExponent; }

    /// Rounded to nearest, ties to even, as the x87 stores a float.
    explicit constexpr operator float() const
    {
        return std::bit_cast<float>(static_cast<std::uint32_t>(toIeee<23, 8>()));
    }
    /// Rounded to nearest, ties to even, as the x87 stores a double.
    explicit constexpr operator double() const { return std::bit_cast<double>(toIeee<52, 11>()); }
    /// Truncated towards zero; values outside the int range (and NaN) give
    /// the x87's integer indefinite, INT_MIN.
    explicit constexpr operator int() const
    {
        const Unpacked u = unpack();
        if (u.kind == Kind::Zero)
            return 0;
        if (u.kind != Kind::Finite || u.exponent > 30)
            return std::numeric_limits<int>::min(); // -2^31 itself included
        if (u.exponent < 0)
            return 0;
        const auto magnitude = static_cast<int>(u.significand >> (63 - u.exponent));
        return u.negative ? -magnitude : magnitude;
    }

    friend constexpr SoftExtended operator-(SoftExtended a)
    {
        a.m_signExponent ^= SignBit;
        return a;
    }
    friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) { return add(a, b, false); }
    friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return add(a, b, true); }
    friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) { return multiply(a, b); }
    friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }
    SoftExtended &operator+=(SoftExtended b) { return *this = *this + b; }
    SoftExtended &operator-=(SoftExtended b) { return *this = *this - b; }
    SoftExtended &operator*=(SoftExtended b) { return *this = *this * b; }
    SoftExtended &operator/=(SoftExtended b) { return *this = *this / b; }
    /// The correctly rounded square root; NaN for negative operands, -0 for -0.
    friend SoftExtended sqrt(SoftExtended a) { return squareRoot(a); }

    // Comparisons as the x87 makes them: -0 equals +0, NaN is unordered.
    friend constexpr bool operator==(SoftExtended a, SoftExtended b)
    {
        return !a.isNaN() && !b.isNaN() && a.orderKey() == b.orderKey();
    }
    friend constexpr bool operator<(SoftExtended a, SoftExtended b)
    {
        return !a.isNaN() && !b.isNaN() && a.orderKey() < b.orderKey();
    }
    friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
    friend constexpr bool operator<=(SoftExtended a, SoftExtended b) { return a < b || a == b; }
    friend constexpr bool operator>=(SoftExtended a, SoftExtended b) { return b <= a; }

    /// True for the NaN encodings.
    constexpr bool isNaN() const { return (m_signExponent & MaxExponent) == MaxExponent && (m_significand << 1) != 0; }

private:
    __extension__ typedef unsigned __int128 U128;
    __extension__ typedef __int128 I128;
    static constexpr std::uint16_t SignBit = 0x8000;
    static constexpr std::uint16_t MaxExponent = 0x7FFF;
    static constexpr int Bias = 16383;
    static constexpr int MinExponent = 1 - Bias; // of normal values
    static constexpr int MaxFinite = Bias;
    static constexpr std::uint64_t Top = std::uint64_t{1} << 63;

    enum class Kind : std::uint8_t {
        Zero,
        Finite,
        Infinity,
        NaN
    };
    // sign * significand * 2^(exponent - 63), significand normalized (top bit
    // set) for finite values, subnormals included.
    struct Unpacked
    {
        Kind kind;
        bool negative;
        int exponent;
        std::uint64_t significand;
    };

    static constexpr SoftExtended infinity(bool negative)
    {
        return FromBits(Top, static_cast<std::uint16_t>(MaxExponent | (negative ? SignBit : 0)));
    }
    static constexpr SoftExtended zero(bool negative) { return FromBits(0, negative ? SignBit : 0); }
    // The x87's default NaN, the result of an invalid operation.
    static constexpr SoftExtended defaultNaN() { return FromBits(Top | Top >> 1, MaxExponent | SignBit); }
    static constexpr SoftExtended quieted(SoftExtended a)
    {
        a.m_significand |= Top | Top >> 1;
        return a;
    }

    constexpr Unpacked unpack() const
    {
        const bool negative = (m_signExponent & SignBit) != 0;
        const int biased = m_signExponent & MaxExponent;
        if (biased == MaxExponent)
            return {(m_significand << 1) == 0 ? Kind::Infinity : Kind::NaN, negative, 0, m_significand};
        if (m_significand == 0)
            return {Kind::Zero, negative, 0, 0};
        if (biased == 0) {
            const int lead = std::countl_zero(m_significand);
            return {Kind::Finite, negative, MinExponent - lead, m_significand << lead};
        }
        return {Kind::Finite, negative, biased - Bias, m_significand};
    }

    // A monotonic integer image of the value (NaN excluded), both zeros at 0.
    constexpr I128 orderKey() const
    {
        if (m_significand == 0)
            return 0;
        const I128 magnitude = static_cast<I128>(m_signExponent & MaxExponent) << 64 | m_significand;
        return (m_signExponent & SignBit) ? -magnitude : magnitude;
    }

    // Rounds sign * m * 2^(exponent - 127), m with its top bit set, to the
    // format, sticky telling whether anything nonzero lies below m.
    static constexpr SoftExtended roundPack(bool negative, int exponent, U128 m, bool sticky)
    {
        if (exponent > MaxFinite)
            return infinity(negative);
        int biased = exponent + Bias;
        if (biased < 1) {
            // Subnormal: the significand's last place stays at 2^-16445.
            const int shift = 1 - biased;
            if (shift >= 128) {
                sticky = sticky || m != 0;
                m = 0;
            } else {
                sticky = sticky || (m & ((U128{1} << shift) - 1)) != 0;
                m >>= shift;
            }
            biased = 0;
        }
        auto high = static_cast<std::uint64_t>(m >> 64);
        const auto low = static_cast<std::uint64_t>(m);
        const bool half = (low >> 63) != 0;
        const bool rest = (low << 1) != 0 || sticky;
        if (half && (rest || (high & 1))) {
            ++high;
            if (high == 0) { // carried out of the significand
                high = Top;
                ++biased;
            } else if (biased == 0 && high == Top) {
                biased = 1; // rounded up to the smallest normal value
            }
        }
        if (biased > MaxFinite + Bias)
            return infinity(negative);
        if (high == 0)
            return zero(negative);
        return FromBits(high, static_cast<std::uint16_t>(biased | (negative ? SignBit : 0)));
    }

    static constexpr SoftExtended add(SoftExtended x, SoftExtended y, bool subtract)
    {
        Unpacked a = x.unpack();
        Unpacked b = y.unpack();
        b.negative = b.negative != subtract;
        if (a.kind == Kind::NaN || b.kind == Kind::NaN)
            return quieted(a.kind == Kind::NaN ? x : y);
        if (a.kind == Kind::Infinity || b.kind == Kind::Infinity) {
            if (a.kind == Kind::Infinity && b.kind == Kind::Infinity && a.negative != b.negative)
                return defaultNaN();
            return infinity(a.kind == Kind::Infinity ? a.negative : b.negative);
        }
        if (b.kind == Kind::Zero) {
            if (a.kind == Kind::Zero)
                return zero(a.negative && b.negative);
            return x;
        }
        if (a.kind == Kind::Zero)
            return subtract ? -y : y;
        if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
            const Unpacked t = a;
            a = b;
            b = t;
        }
        // |a| >= |b|. Both significands sit with their top bit at 125,
        // leaving two bits for a carry and 62 below; whatever b loses to the
        // alignment is kept as one sticky bit at the bottom, far below the
        // rounding position.
        const U128 big = U128{a.significand} << 62;
        U128 small = U128{b.significand} << 62;
        const int shift = a.exponent - b.exponent;
        if (shift >= 127) {
            small = 1;
        } else if (shift > 0) {
            const bool lost = (small & ((U128{1} << shift) - 1)) != 0;
            small = small >> shift | U128{lost};
        }
        const U128 sum = a.negative == b.negative ? big + small : big - small;
        if (sum == 0)
            return zero(false);
        const int lead = std::countl_zero(static_cast<std::uint64_t>(sum >> 64)) == 64
                             ? 64 + std::countl_zero(static_cast<std::uint64_t>(sum))
                             : std::countl_zero(static_cast<std::uint64_t>(sum >> 64));
        return roundPack(a.negative, a.exponent + 2 - lead, sum << lead, false);
    }

    static constexpr SoftExtended multiply(SoftExtended x, SoftExtended y)
    {
        const Unpacked a = x.unpack();
        const Unpacked b = y.unpack();
        const bool negative = a.negative != b.negative;
        if (a.kind == Kind::NaN || b.kind == Kind::NaN)
            return quieted(a.kind == Kind::NaN ? x : y);
        if (a.kind == Kind::Infinity || b.kind == Kind::Infinity)
            return a.kind == Kind::Zero || b.kind == Kind::Zero ? defaultNaN() : infinity(negative);
        if (a.kind == Kind::Zero || b.kind == Kind::Zero)
            return zero(negative);
        U128 product = U128{a.significand} * b.significand; // in [2^126, 2^128)
        int exponent = a.exponent + b.exponent + 1;
        if ((product >> 127) == 0) {
            product <<= 1;
            --exponent;
        }
        return roundPack(negative, exponent, product, false);
    }

    static constexpr SoftExtended divide(SoftExtended x, SoftExtended y)
    {
        const Unpacked a = x.unpack();
        const Unpacked b = y.unpack();
        const bool negative = a.negative != b.negative;
        if (a.kind == Kind::NaN || b.kind == Kind::NaN)
            return quieted(a.kind == Kind::NaN ? x : y);
        if (a.kind == Kind::Infinity)
            return b.kind == Kind::Infinity ? defaultNaN() : infinity(negative);
        if (b.kind == Kind::Infinity)
            return zero(negative);
        if (b.kind == Kind::Zero)
            return a.kind == Kind::Zero ? defaultNaN() : infinity(negative);
        if (a.kind == Kind::Zero)
            return zero(negative);
        // Two 64-bit quotient digits: the first has its top bit set, the
        // second and the remainder decide the rounding.
        const bool shifted = a.significand < b.significand;
        const U128 dividend = U128{a.significand} << (shifted ? 64 : 63);
        const auto first = static_cast<std::uint64_t>(dividend / b.significand);
        const U128 remainder = (dividend % b.significand) << 64;
        const auto second = static_cast<std::uint64_t>(remainder / b.significand);
        const bool sticky = remainder % b.significand != 0;
        const int exponent = a.exponent - b.exponent - (shifted ? 1 : 0);
        return roundPack(negative, exponent, U128{first} << 64 | second, sticky);
    }

    static SoftExtended squareRoot(SoftExtended x)
    {
        const Unpacked a = x.unpack();
        if (a.kind == Kind::NaN)
            return quieted(x);
        if (a.kind == Kind::Zero)
            return x;
        if (a.negative)
            return defaultNaN();
        if (a.kind == Kind::Infinity)
            return x;
        // value = radicand * 2^(exponent - 63 - k) with an even power of two.
        const int k = (a.exponent & 1) ? 64 : 63;
        const U128 radicand = U128{a.significand} << k; // in [2^126, 2^128)
        std::uint64_t root = IntegerSqrt(radicand);
        const U128 remainder = radicand - U128{root} * root;
        // No tie is possible (the midpoint's square is not a whole number):
        // round up exactly when radicand >= (root + 1/2)^2, i.e. remainder > root.
        int exponent = (a.exponent - 63 - k) / 2 + 63;
        if (remainder > root) {
            ++root;
            if (root == 0) {
                root = Top;
                ++exponent;
            }
        }
        return FromBits(root, static_cast<std::uint16_t>(exponent + Bias));
    }

    // The largest r with r * r <= n, for n in [2^126, 2^128).
    static std::uint64_t IntegerSqrt(U128 n)
    {
        // A double estimate good to about 2^-52, then one Newton step (from
        // above, so it cannot undershoot by more than one) and a fix-up.
        const double estimate = __builtin_sqrt(static_cast<double>(n));
        U128 r = estimate >= 0x1p64 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
        r = (r + n / r) >> 1;
        if (r > ~std::uint64_t{0})
            r = ~std::uint64_t{0};
        while (r * r > n)
            --r;
        while (r < ~std::uint64_t{0} && (r + 1) * (r + 1) <= n)
            ++r;
        return static_cast<std::uint64_t>(r);
    }

    template <typename Bits, int Fraction, int ExponentBits>
    static constexpr SoftExtended fromIeee(Bits bits)
    {
        constexpr int bias = (1 << (ExponentBits - 1)) - 1;
        constexpr int maxBiased = (1 << ExponentBits) - 1;
        const bool negative = (bits >> (Fraction + ExponentBits)) != 0;
        const int biased = static_cast<int>(bits >> Fraction) & maxBiased;
        const std::uint64_t fraction = static_cast<std::uint64_t>(bits) & ((std::uint64_t{1} << Fraction) - 1);
        const std::uint16_t sign = negative ? SignBit : 0;
        if (biased == maxBiased) {
            // Loading a NaN quiets it and keeps its payload in the upper bits.
            const std::uint64_t quiet = fraction == 0 ? 0 : Top >> 1;
            return FromBits(Top | quiet | fraction << (63 - Fraction), MaxExponent | sign);
        }
        if (biased == 0) {
            if (fraction == 0)
                return zero(negative);
            const int lead = std::countl_zero(fraction);
            const int exponent = 1 - bias - (lead - (63 - Fraction));
            return FromBits(fraction << lead, static_cast<std::uint16_t>((exponent + Bias) | sign));
        }
        return FromBits(Top | fraction << (63 - Fraction), static_cast<std::uint16_t>((biased - bias + Bias) | sign));
    }

    // The bits of the nearest IEEE value with Fraction stored bits and
    // ExponentBits of exponent, ties to even.
    template <int Fraction, int ExponentBits>
    constexpr std::uint64_t toIeee() const
    {
        constexpr int bias = (1 << (ExponentBits - 1)) - 1;
        constexpr std::uint64_t maxBiased = (std::uint64_t{1} << ExponentBits) - 1;
        const Unpacked u = unpack();
        const std::uint64_t sign = std::uint64_t{u.negative} << (Fraction + ExponentBits);
        switch (u.kind) {
        case Kind::Zero: return sign;
        case Kind::Infinity: return sign | maxBiased << Fraction;
        case Kind::NaN:
            return sign | maxBiased << Fraction | std::uint64_t{1} << (Fraction - 1)
                   | (u.significand << 2 >> (65 - Fraction));
        case Kind::Finite: break;
        }
        if (u.exponent > bias)
            return sign | maxBiased << Fraction; // overflows to infinity
        // Keep Fraction + 1 bits, fewer below the smallest normal exponent.
        int shift = 63 - Fraction;
        if (u.exponent < 1 - bias)
            shift += 1 - bias - u.exponent;
        std::uint64_t kept = 0;
        if (shift < 64) {
            kept = u.significand >> shift;
            const std::uint64_t dropped = u.significand & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (dropped > half || (dropped == half && (kept & 1)))
                ++kept;
        } else if (shift == 64 && u.significand > Top) {
            kept = 1; // just above half the smallest subnormal
        }
        if (u.exponent < 1 - bias)
            return sign | kept; // a carry into the exponent field makes the smallest normal
        // The integer bit in kept adds one to the exponent field, and a carry
        // out of the fraction one more, as it should.
        const std::uint64_t field = static_cast<std::uint64_t>(u.exponent + bias - 1);
        const std::uint64_t bits = (field << Fraction) + kept;
        if ((bits >> Fraction) >= maxBiased)
            return sign | maxBiased << Fraction;
        return sign | bits;
    }

    std::uint64_t m_significand = 0;
    std::uint16_t m_signExponent = 0;
};
