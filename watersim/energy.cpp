#include "watersim/energy.h"

#include "watersim/stepkernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace watersim {

double PotentialEnergy(const ParticleField &field)
{
    const int n = std::clamp(field.N, 0, ParticleField::Capacity);
    const double strength = detail::Strength;
    const double range = detail::Range;
    const double atRange = 1.0 / range;
    const float *X = field.X.data();
    const float *Y = field.Y.data();
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double xi = X[i];
        const double yi = Y[i];
        // Branch-free, so that the loop is vectorised: differences of floats
        // are exact in double precision, and a zero distance adds 0.
        double row = 0;
        for (int j = i + 1; j < n; ++j) {
            const double dx = double(X[j]) - xi;
            const double dy = double(Y[j]) - yi;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double inverse = 1.0 / (d > 0 ? d : range);
            row += std::fabs(inverse - atRange);
        }
        sum += row;
    }
    return strength * sum;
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
        const double taken = double(after.M[i]) * (std::fabs(double(after.VX[i]) - vx)
                                                   + std::fabs(double(after.VY[i]) - vy));
        if (std::isfinite(taken))
            sum += taken;
    }
    return sum;
}

double WallLength(int width, int height) { return 2.0 * (double(width) + double(height)); }

} // namespace watersim
