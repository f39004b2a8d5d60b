#pragma once

#include "common/programicon.h"

namespace brownsim {

/// brownsim's icon: blue particles crowding on red.
const IconDesign &Icon();

} // namespace brownsim
