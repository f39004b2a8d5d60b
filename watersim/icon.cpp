/*
 * Keeps one constant design, built on the first call and handed to each later caller by reference.
 */
#include "watersim/icon.h"

namespace watersim {

const IconDesign &Icon()
{
    static const IconDesign design{
        QColor(0xFF, 0xFF, 0xFF),
        QColor(0x30, 0x40, 0x90),
        QColor(0x00, 0x00, 0xFF),
        {{{17, 17}, 6}, {{40, 14}, 6}, {{31, 33}, 6}, {{50, 36}, 6}, {{14, 44}, 6}, {{36, 52}, 6}}};
    return design;
}

} // namespace watersim
