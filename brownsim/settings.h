#pragma once

#include "brownsim/particletable.h"
#include "common/usererror.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brownsim {

/// Settings a box holds that the simulation cannot take; message() is what the user sees.
class SettingsError : public UserError
{
    using UserError::UserError;
};

/// Largest radius the radius box accepts, in pixels.
inline constexpr int MaxRadius = 50;

/// What the user is told about a radius outside 1..MaxRadius.
std::string RadiusMessage(std::int32_t radius);
/// What the user is told about a count above the table's Capacity.
std::string CountMessage(std::int32_t count);

/// Reads the settings boxes' texts into table, in order: the radius (1 to
/// MaxRadius), the maximum speed, the count (at most Capacity). Throws
/// ConversionError or SettingsError at the first bad box; the settings read
/// before it keep their new values and the later ones are not read.
void ApplySettings(ParticleTable &table, std::string_view radius, std::string_view speed, std::string_view count);

} // namespace brownsim
