/*
 * Maps a devtype setting to its list text, short name, baud and link-opening flags.
 */
#include "device/porttype.h"

namespace tv {

PortType port_type(int devtype)
{
    switch (devtype) {
    case 0:
        return {0, QStringLiteral("-----"), QStringLiteral("COM"), 19200, false, false};
    case 2:
        return {2, QStringLiteral("Bluetooth"), QStringLiteral("BT"), 115200, true, true};
    case 3:
        return {3, QStringLiteral("Transtek"), QStringLiteral("TT"), 19200, false, true};
    // Unknown values fall here and report devtype 1.
    default:
        return {1, QStringLiteral("USB"), QStringLiteral("USB"), 57600, true, true};
    }
}

} // namespace tv
