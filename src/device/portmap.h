#pragma once

#include <QList>
#include <QString>

namespace tv {

// One serial port present on this machine, under the number the settings keep for it.
struct PortEntry
{
    int number = 0;
    QString path;
    QString description;
    bool usb = false;  // a USB virtual port (it has a USB vendor id)
};

// Port numbers of the settings (1..255) and device paths. The numbers are fixed by the
// device name so that a setting stays valid across reboots: ttyS k is k + 1, ttyUSB k is
// 65 + k, ttyACM k is 129 + k, rfcomm k is 193 + k (each family holds 64 numbers, rfcomm 63).
// An explicit path in the settings (a pseudo-terminal, a by-id link) wins over the number.
class PortMap
{
public:
    // 0 when the name is of no known family or out of range.
    static int numberOf(const QString& pathOrName);
    // Empty when the number is outside 1..255.
    static QString pathOf(int number);
    static QString resolve(int number, const QString& explicitPath = {});

    // The ports present, by number.
    static QList<PortEntry> availablePorts();
    // Only the USB virtual ports: where the "Auto" search looks for the device.
    static QList<PortEntry> usbPorts();
};

} // namespace tv
