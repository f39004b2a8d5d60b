/*
 * Builds the icon's design, three colours and seven particles, on the first call and returns that
 * same object afterwards.
 */
#include "brownsim/icon.h"

namespace brownsim {

const IconDesign &Icon()
{
    static const IconDesign design{
        QColor(0xFF, 0x00, 0x00),
        QColor(0x80, 0x00, 0x00),
        QColor(0x00, 0x00, 0xFF),
        {{{15, 20}, 5}, {{26, 16}, 5}, {{45, 22}, 5}, {{21, 38}, 5}, {{33, 44}, 5}, {{49, 46}, 5}, {{38, 30}, 5}}};
    return design;
}

} // namespace brownsim
