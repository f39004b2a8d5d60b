#include "settings.h"

#include "integertext.h"

#include <string>

namespace brownsim {

void ApplySettings(ParticleTable &table, std::string_view radius, std::string_view speed, std::string_view count)
{
    const std::int32_t r = StrToInt(radius);
    if (r < 1 || r > MaxRadius)
        throw SettingsError("The particle radius must be from 1 to " + std::to_string(MaxRadius) + ", not "
                            + std::to_string(r));
    table.ParticleRadius = r;
    table.MaxSpeed = StrToInt(speed);
    const std::int32_t n = StrToInt(count);
    if (n > Capacity)
        throw SettingsError("At most " + std::to_string(Capacity) + " particles can be shown, not "
                            + std::to_string(n));
    table.ParticleCount = n;
}

} // namespace brownsim
