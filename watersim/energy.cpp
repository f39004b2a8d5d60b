#include "watersim/energy.h"

#include "watersim/literalstep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace watersim {

namespace {

constexpr float Reach = float(detail::Range);
constexpr float AtReach = 1.0f / Reach;

// |1/d - 1/R| of a pair dx, dy apart, 0 for coincident particles: in
// single precision, which the loop below runs four pairs at a time (one
// path on every machine: no processor-specific copy to keep in step).
inline float pairTerm(float dx, float dy)
{
    const float d2 = dx * dx + dy * dy;
    const float term = std::fabs(1.0f / std::sqrt(d2) - AtReach); // infinite at d = 0
    return d2 > 0 ? term : 0.0f;
}

} // namespace

double PotentialEnergy(const ParticleField &field)
{
    const int n = std::clamp(field.N, 0, ParticleField::Capacity);
    const float *X = field.X.data();
    const float *Y = field.Y.data();
    // Each row of pairs (i, i + 1..n - 1) in two loops: the terms, in
    // single precision to a few last places of a float (the difference of
    // two close positions is exact), in one the compiler vectorises; then
    // their sum in double precision, in four partial sums that do not wait
    // on one another.
    std::array<float, ParticleField::Capacity> term{};
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const float xi = X[i];
        const float yi = Y[i];
        const float *xo = X + i + 1;
        const float *yo = Y + i + 1;
        const int others = n - i - 1;
        for (int k = 0; k < others; ++k)
            term[static_cast<std::size_t>(k)] = pairTerm(xo[k] - xi, yo[k] - yi);
        double part[4] = {};
        int k = 0;
        for (; k + 4 <= others; k += 4)
            for (int l = 0; l < 4; ++l)
                part[l] += term[static_cast<std::size_t>(k + l)];
        for (; k < others; ++k)
            part[0] += term[static_cast<std::size_t>(k)];
        sum += (part[0] + part[1]) + (part[2] + part[3]);
    }
    return double(detail::Strength) * sum;
}

Velocities VelocitiesOf(const ParticleField &field)
{
    const auto n = static_cast<std::size_t>(std::clamp(field.N, 0, ParticleField::Capacity));
    return {{field.VX.data(), field.VX.data() + n}, {field.VY.data(), field.VY.data() + n}};
}

double WallMomentum(const Velocities &before, const ParticleField &after)
{
    const std::size_t n = std::min({before.VX.size(), before.VY.size(),
                                    static_cast<std::size_t>(std::clamp(after.N, 0, ParticleField::Capacity))});
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const int i = static_cast<int>(k) + 1;
        // v + a rounds to the float the step stored before the walls: one
        // correctly rounded float sum, whatever precision it was evaluated in.
        const float vx = before.VX[k] + after.AX[i];
        const float vy = before.VY[k] + after.AY[i];
        const double taken =
            double(after.M[i]) * (std::fabs(double(after.VX[i]) - vx) + std::fabs(double(after.VY[i]) - vy));
        if (std::isfinite(taken))
            sum += taken;
    }
    return sum;
}

double WallLength(int width, int height) { return 2.0 * (double(width) + double(height)); }

} // namespace watersim
