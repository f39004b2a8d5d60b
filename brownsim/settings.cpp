/*
 * Parses the three settings texts straight into the particle table, range-checking radius and
 * count and wording the errors for values that fail.
 */
#include "brownsim/settings.h"

#include "brownsim/integertext.h"

#include <string>

namespace brownsim {

std::string RadiusMessage(std::int32_t radius)
{
    return "The particle radius must be from 1 to " + std::to_string(MaxRadius) + ", not " + std::to_string(radius);
}

std::string CountMessage(std::int32_t count)
{
    return "At most " + std::to_string(Capacity) + " particles can be shown, not " + std::to_string(count);
}

void ApplySettings(ParticleTable &table, std::string_view radius, std::string_view speed, std::string_view count)
{
    const std::int32_t r = StrToInt(radius);
    if (r < 1 || r > MaxRadius)
        throw SettingsError(RadiusMessage(r));
    table.ParticleRadius = r;
    table.MaxSpeed = StrToInt(speed);
    const std::int32_t n = StrToInt(count);
    // Only the upper bound is checked: a count of -5 is stored as it stands, and CountInUse()
    // later turns it into 0 particles.
    if (n > Capacity)
        throw SettingsError(CountMessage(n));
    table.ParticleCount = n;
}

} // namespace brownsim
