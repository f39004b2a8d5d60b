#pragma once

#include "common/programicon.h"

namespace watersim {

/// watersim's icon: blue particles spread apart on white.
const IconDesign &Icon();

} // namespace watersim
