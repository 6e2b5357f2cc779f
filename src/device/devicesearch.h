#pragma once

#include "device/bytestream.h"
#include "device/portmap.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace tv {

// The "Auto" button beside the port number: probes each candidate port with the 0x19
// identification block and picks the one that answers as the device. Every port that
// opens is listed; only a full answer (0x19, 0x01) selects it. One port at a time, all
// waits are timers.
class DeviceSearch : public QObject
{
    Q_OBJECT

public:
    using StreamFactory = std::function<std::unique_ptr<ByteStream>(const PortEntry&)>;

    static constexpr int kProbeBaud = 57600;

    // Without a factory the ports are opened as serial ports at 57600 baud.
    DeviceSearch(QList<PortEntry> candidates, int devtype, StreamFactory factory = {}, QObject* parent = nullptr);
    ~DeviceSearch() override;

    void run();
    bool isRunning() const { return m_running; }
    QList<int> listed() const { return m_listed; }
    int candidateCount() const { return static_cast<int>(m_candidates.size()); }
    // 0 when no port answered as the device.
    int found() const { return m_found; }

signals:
    // Before each port is tried: `index` of `total` (a progress indication).
    void probing(int index, int total);
    void portListed(int number);
    void finished(int found);

private:
    void probeNext();
    void sendProbe();
    void listen(int round);
    void finishPort(bool opened);

    QList<PortEntry> m_candidates;
    int m_devtype;
    StreamFactory m_factory;
    std::unique_ptr<ByteStream> m_stream;
    QByteArray m_reply;
    int m_index = -1;
    bool m_running = false;
    QList<int> m_listed;
    int m_found = 0;
};

} // namespace tv
