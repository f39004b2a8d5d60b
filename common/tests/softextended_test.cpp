// The software extended type against the x87 unit, operation by operation,
// bit for bit, over some 10^7 operand sets: random values, boundary values
// (ties, subnormal floats, the neighbours of powers of two, the ends of the
// format and the largest and smallest values the programs reach) and the
// operands of a real watersim run. Only where long double is the x87 format.
#include "common/softextended.h"
#include "watersim/particlefield.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "these tests compare with the x87 unit");

constexpr std::uint64_t Top = std::uint64_t{1} << 63;

long double x87(SoftExtended e)
{
    long double v = 0;
    const std::uint64_t significand = e.Significand();
    const std::uint16_t signExponent = e.SignExponent();
    std::memcpy(&v, &significand, 8);
    std::memcpy(reinterpret_cast<char *>(&v) + 8, &signExponent, 2);
    return v;
}

SoftExtended soft(long double v)
{
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::memcpy(&significand, &v, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char *>(&v) + 8, 2);
    return SoftExtended::FromBits(significand, signExponent);
}

std::string hex(SoftExtended e)
{
    std::ostringstream s;
    s << std::hex << std::setfill('0') << std::setw(4) << e.SignExponent() << ':' << std::setw(16) << e.Significand();
    return s.str();
}

// Compares every operation on a and b with the x87 unit's; counts the sets.
class Differential
{
public:
    long sets = 0;

    void check(SoftExtended a, SoftExtended b)
    {
        ++sets;
        const long double la = x87(a);
        const long double lb = x87(b);
        same("+", a, b, a + b, la + lb);
        same("-", a, b, a - b, la - lb);
        same("*", a, b, a * b, la * lb);
        same("/", a, b, a / b, la / lb);
        same("sqrt", a, b, sqrt(a), std::sqrt(la));
        agree("==", a, b, a == b, la == lb);
        agree("<", a, b, a < b, la < lb);
        agree("<=", a, b, a <= b, la <= lb);
        agree(">", a, b, a > b, la > lb);
        const float f = static_cast<float>(a);
        const float lf = static_cast<float>(la);
        agree("float", a, b,
              std::bit_cast<std::uint32_t>(f) == std::bit_cast<std::uint32_t>(lf) || (f != f && lf != lf), true);
        const double d = static_cast<double>(a);
        const double ld = static_cast<double>(la);
        agree("double", a, b,
              std::bit_cast<std::uint64_t>(d) == std::bit_cast<std::uint64_t>(ld) || (d != d && ld != ld), true);
        if (std::fabs(la) < 0x1p31L)
            agree("int", a, b, static_cast<int>(a) == static_cast<int>(la), true);
    }

    void checkFloat(float f)
    {
        ++sets;
        same("from float", SoftExtended(f), SoftExtended(f), SoftExtended(f), static_cast<long double>(f));
    }

    void checkInteger(std::int32_t i)
    {
        ++sets;
        same("from int", SoftExtended(i), SoftExtended(i), SoftExtended(i), static_cast<long double>(i));
    }

private:
    int m_reported = 0;

    void same(const char *op, SoftExtended a, SoftExtended b, SoftExtended got, long double expected)
    {
        const SoftExtended want = soft(expected);
        if ((got.SignExponent() == want.SignExponent() && got.Significand() == want.Significand())
            || (got.isNaN() && want.isNaN()))
            return;
        report(op, a, b, hex(got) + " instead of " + hex(want));
    }
    void agree(const char *op, SoftExtended a, SoftExtended b, bool got, bool expected)
    {
        if (got != expected)
            report(op, a, b, got ? "true instead of false" : "false instead of true");
    }
    void report(const char *op, SoftExtended a, SoftExtended b, const std::string &what)
    {
        if (m_reported++ < 10)
            ADD_FAILURE() << op << " of " << hex(a) << " and " << hex(b) << ": " << what;
    }
};

// A finite value with the given sign, unbiased exponent and significand
// (integer bit set, or a subnormal's bits below the smallest normal exponent).
SoftExtended value(bool negative, int exponent, std::uint64_t significand)
{
    if (exponent < -16382)
        return SoftExtended::FromBits(significand >> std::min(63, -16382 - exponent), negative ? 0x8000 : 0);
    return SoftExtended::FromBits(significand | Top,
                                  static_cast<std::uint16_t>((exponent + 16383) | (negative ? 0x8000 : 0)));
}

using Source = std::mt19937_64;

// Random significands and signs; exponents mostly close together, so that
// additions interact, and sometimes anywhere in the format.
void randomSets(Differential &d, Source &r, long count)
{
    for (long n = 0; n < count; ++n) {
        const int ea = static_cast<int>(r() % 401) - 200;
        const int spread = (r() & 7) == 0 ? 16000 : 70;
        int eb = ea + static_cast<int>(r() % (2 * spread + 1)) - spread;
        if ((r() & 63) == 0)
            eb = static_cast<int>(r() % 32800) - 16400; // down into the subnormals and up to the top
        d.check(value(r() & 1, ea, r()), value(r() & 1, eb, r()));
    }
}

// Every class of float: random bit patterns, subnormals, infinities and NaN.
void floatSets(Differential &d, Source &r, long count)
{
    for (long n = 0; n < count; ++n) {
        auto bits = static_cast<std::uint32_t>(r());
        if ((r() & 3) == 0)
            bits &= 0x807FFFFFu; // subnormal (or zero)
        const float a = std::bit_cast<float>(bits);
        const float b = std::bit_cast<float>(static_cast<std::uint32_t>(r()));
        d.checkFloat(a);
        d.checkInteger(static_cast<std::int32_t>(r()));
        d.check(SoftExtended(a), SoftExtended(b));
        // A product of two floats is exact: sums with it round once.
        d.check(SoftExtended(a) * SoftExtended(b), SoftExtended(std::bit_cast<float>(static_cast<std::uint32_t>(r()))));
    }
}

// Ties of every operation, neighbours of powers of two, both ends of the
// format, and the extremes of the programs' quantities.
void boundarySets(Differential &d, Source &r, long count)
{
    const std::vector<SoftExtended> extremes = {
        SoftExtended(0.0f),
        -SoftExtended(0.0f),
        SoftExtended(std::numeric_limits<float>::denorm_min()),
        SoftExtended(std::numeric_limits<float>::min()),
        SoftExtended(std::numeric_limits<float>::max()),
        SoftExtended(std::numeric_limits<float>::infinity()),
        SoftExtended(0x1p-23f),
        SoftExtended(0x1p24f),
        SoftExtended(9) / (SoftExtended(0x1p25f) * SoftExtended(0x1p25f)), // the weakest force of fast coordinates
        SoftExtended(1000),
        SoftExtended(545),
        SoftExtended(512),
        SoftExtended(1.0f),
        SoftExtended(0x1p-32),
        SoftExtended(std::numeric_limits<double>::denorm_min()),
        SoftExtended(std::numeric_limits<double>::max()),
        SoftExtended::FromBits(Top, 0x7FFE),
        SoftExtended::FromBits(~std::uint64_t{0}, 0x7FFE),
        SoftExtended::FromBits(1, 0),
        SoftExtended::FromBits(Top - 1, 0),
        SoftExtended::FromBits(Top, 1)};
    for (SoftExtended a : extremes)
        for (SoftExtended b : extremes)
            d.check(a, b);
    for (long n = 0; n < count; ++n) {
        const bool negative = r() & 1;
        const int e = static_cast<int>(r() % 601) - 300;
        // Next to a power of two, from either side.
        const std::uint64_t delta = r() % 64;
        const std::uint64_t near = (r() & 1) ? Top + delta : ~std::uint64_t{0} - delta;
        const SoftExtended a = value(negative, e, near);
        const SoftExtended other = value(r() & 1, e + static_cast<int>(r() % 5) - 2, (r() & 1) ? Top + r() % 64 : r());
        d.check(a, other);
        // Half a last place of a (a tie of a + b), and a tie of a * 3.
        const SoftExtended x = value(negative, e, r());
        d.check(x, value(r() & 1, e - 64, Top));
        d.check(x, SoftExtended(3) * value(false, static_cast<int>(r() % 11) - 5, Top));
        // Ties and near ties of the roundings to float and to double.
        const std::uint64_t s = r();
        d.check(value(negative, e, (s & ~((std::uint64_t{1} << 40) - 1)) | std::uint64_t{1} << 39 | (r() % 3 == 0)),
                value(negative, e, (s & ~((std::uint64_t{1} << 11) - 1)) | std::uint64_t{1} << 10));
        // Near the float subnormals and the smallest extended ones.
        d.check(value(negative, -149 - static_cast<int>(r() % 4), r()),
                value(negative, -16382 - static_cast<int>(r() % 80), r()));
    }
}

// The operands of a watersim run, through the step's arithmetic.
void runSets(Differential &d, Source &r, long count)
{
    auto field = std::make_unique<watersim::ParticleField>();
    watersim::UniformSource source;
    std::vector<float> seen;
    field->SeedParticles(137, source);
    for (int step = 0; step < 400; ++step) {
        field->StepParticlesBy(watersim::StepPath::Literal, 545, 512);
        if (step % 20 == 0 || step < 5)
            for (int i = 1; i <= field->N; ++i)
                for (float v : {field->X[i], field->Y[i], field->VX[i], field->VY[i], field->AX[i], field->AY[i]})
                    seen.push_back(v);
    }
    const auto any = [&] { return seen[r() % seen.size()]; };
    for (long n = 0; n < count; n += 6) {
        const SoftExtended xi = any(), yi = any(), xj = any(), yj = any();
        const SoftExtended dx = xj - xi, dy = yj - yi;
        d.check(xj, xi);
        d.check(dx * dx, dy * dy);
        const SoftExtended D = static_cast<float>(sqrt(dx * dx + dy * dy));
        d.check(dx, D);
        d.check(SoftExtended(9), D * D);
        const SoftExtended g = static_cast<float>(SoftExtended(9) / (D * D));
        d.check(any(), SoftExtended(static_cast<float>(dx / D)) * g);
        d.check(any(), SoftExtended(545) - SoftExtended(1.0f));
    }
}

struct SetCase
{
    const char *name;
    void (*sets)(Differential &, Source &, long);
    long count;
    friend void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }
};

class Operations : public testing::TestWithParam<SetCase>
{};

TEST_P(Operations, GiveTheX87UnitsBits)
{
    const SetCase &c = GetParam();
    Differential d;
    Source r(0x5eed0000u + static_cast<unsigned>(c.count));
    c.sets(d, r, c.count);
    EXPECT_GE(d.sets, c.count);
}

INSTANTIATE_TEST_SUITE_P(Sets, Operations,
                         testing::Values(SetCase{"Random", randomSets, 4'000'000},
                                         SetCase{"Floats", floatSets, 1'000'000},
                                         SetCase{"Boundary", boundarySets, 600'000},
                                         SetCase{"Run", runSets, 2'000'000}),
                         [](const testing::TestParamInfo<SetCase> &row) { return std::string(row.param.name); });

} // namespace
