#pragma once

#include "watersim/particlefield.h"

#include <vector>

namespace watersim {

/// Potential energy of the force law over the pairs of particles 1..N, in
/// px² per step² (the field's unit mass), 0 for fewer than two.
///
/// The step pushes particle I away from J at distance d by K Q² / d² up to
/// the force's range R and pulls it towards J beyond (Strength = K Q² and
/// Range in literalstep.h); every particle's M is 1, as seeding makes it, so
/// that acceleration is the force. Its potential, U with F = -dU/dd, fixed
/// so that it vanishes at R, is
///     U(d) = K Q² (1/d - 1/R) for d <= R,  K Q² (1/R - 1/d) beyond,
/// that is K Q² |1/d - 1/R|, never negative. Coincident particles exert no
/// force on one another and add nothing. Each pair's term is evaluated in
/// single precision (to a few parts in 10⁷), their sum in double.
double PotentialEnergy(const ParticleField &field);

/// The velocities of particles 1..N as a tick left them (entry i - 1 for
/// particle i), kept to tell what the walls did in the next tick.
struct Velocities
{
    std::vector<float> VX;
    std::vector<float> VY;
};

/// The velocities of field's particles 1..N now.
Velocities VelocitiesOf(const ParticleField &field);

/// Momentum the walls took in one tick that left the field as after, from
/// before, the velocities it began with (of as many particles).
///
/// The step sets each particle's velocity to v' = v + a, rounded to float
/// (a being the tick's acceleration, which it keeps in AX and AY), moves it,
/// and where it crossed a wall's margin puts it back on the margin and turns
/// that component round: v'' = -v'. Nothing else touches a velocity after
/// the force, so the wall gave the particle M (v'' - v') and took
/// M |v'' - v'| = 2 M |v'| across itself, 0 where there was no bounce. A
/// particle whose speed overflowed the floats is left out.
double WallMomentum(const Velocities &before, const ParticleField &after);

/// Length of the walls around a width x height area, in px: 2 (width + height).
double WallLength(int width, int height);

} // namespace watersim
