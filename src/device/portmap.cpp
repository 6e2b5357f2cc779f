/*
 * Gives serial devices one numbering: each family owns a run of numbers from its first, so
 * numberOf and pathOf undo each other inside those runs, and 0 means the device has no number.
 * availablePorts numbers the ports the system reports, drops the unnumbered ones and sorts them by
 * number; usbPorts keeps those with a vendor identifier.
 */
#include "device/portmap.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace tv {

namespace {

struct Family
{
    const char* prefix;
    int first;
    int count;
};

// The runs are 1–64, 65–128, 129–192 and 193–255; for example, ttyUSB3 gives 68, and pathOf(68)
// gives /dev/ttyUSB3.
constexpr Family kFamilies[] = {
    {"ttyS", 1, 64},
    {"ttyUSB", 65, 64},
    {"ttyACM", 129, 64},
    {"rfcomm", 193, 63},
};

} // namespace

int PortMap::numberOf(const QString& pathOrName)
{
    static const QRegularExpression re(QStringLiteral("^(ttyS|ttyUSB|ttyACM|rfcomm)(\\d{1,3})$"));
    // Only the file name is matched, so /dev/ttyACM0 and ttyACM0 both give 129.
    const QRegularExpressionMatch m = re.match(QFileInfo(pathOrName).fileName());
    if (!m.hasMatch())
        return 0;
    const int k = m.captured(2).toInt();
    for (const Family& f : kFamilies) {
        if (m.captured(1) == QLatin1String(f.prefix))
            return k < f.count ? f.first + k : 0;
    }
    return 0;
}

QString PortMap::pathOf(int number)
{
    for (const Family& f : kFamilies) {
        if (number >= f.first && number < f.first + f.count)
            return QStringLiteral("/dev/%1%2").arg(QLatin1String(f.prefix)).arg(number - f.first);
    }
    return {};
}

QString PortMap::resolve(int number, const QString& explicitPath)
{
    // A nonblank explicit path wins over the number and is returned trimmed.
    if (!explicitPath.trimmed().isEmpty())
        return explicitPath.trimmed();
    return pathOf(number);
}

QList<PortEntry> PortMap::availablePorts()
{
    QList<PortEntry> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const int number = numberOf(info.portName());
        if (number == 0)
            continue;
        // The usb flag is whether the system knows a vendor identifier for the port.
        out.append({number, info.systemLocation(), info.description(), info.hasVendorIdentifier()});
    }
    std::sort(out.begin(), out.end(), [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
    return out;
}

QList<PortEntry> PortMap::usbPorts()
{
    QList<PortEntry> out;
    for (const PortEntry& e : availablePorts()) {
        if (e.usb)
            out.append(e);
    }
    return out;
}

} // namespace tv
