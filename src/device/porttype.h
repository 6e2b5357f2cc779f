#pragma once

#include <QString>

namespace tv {

// The port type (settings key devtype) decides the line speed and how a link is opened.
struct PortType
{
    int devtype = 1;
    QString listText;   // text in the options list
    QString shortName;  // in messages and lists
    int baud = 57600;
    bool wakeUpBlocks = true;  // two 16 x 0x0F blocks before the handshake
    bool handshake = true;     // 0x6D 0x0C; without it the classic protocol is assumed
};

// Types 0..3; any other value is treated as type 1 (USB), the default of the settings.
PortType port_type(int devtype);

} // namespace tv
