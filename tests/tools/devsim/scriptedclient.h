#pragma once

#include "device/memorystream.h"
#include "devsim/deviceoptions.h"
#include "devsim/simulateddevice.h"
#include "support/eventloop.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace tv::devsim::test {

using tv::test::ensure_application;
using tv::test::pump;
using tv::test::wait_until;

// A workstation written as a script: it writes bytes into its end of the in-memory pair
// and waits, turning the event loop, until the device's answer is there.
class ScriptedClient
{
public:
    explicit ScriptedClient(DeviceOptions options, DeviceMemory* memory = nullptr)
    {
        ensure_application();
        auto [host, dev] = MemoryStream::createPair();
        m_host = std::move(host);
        m_devEnd = std::move(dev);
        m_host->open();
        m_devEnd->open();
        QObject::connect(m_host.get(), &ByteStream::bytesArrived, [this](const QByteArray& b) { m_inbox.append(b); });
        device = std::make_unique<SimulatedDevice>(m_devEnd.get(), std::move(options), memory);
        device->beginSession();
    }

    void send(const QByteArray& bytes) { m_host->write(bytes); }
    void send(std::initializer_list<int> bytes)
    {
        QByteArray b;
        for (int v : bytes)
            b.append(static_cast<char>(v));
        send(b);
    }

    // Waits until at least n bytes are in the inbox and takes them; empty when they never come.
    QByteArray take(int n)
    {
        if (!wait_until([&] { return m_inbox.size() >= n; }))
            return {};
        QByteArray out = m_inbox.left(n);
        m_inbox.remove(0, n);
        return out;
    }

    // Turns the event loop for a fixed while and returns everything that arrived meanwhile:
    // for checks that nothing arrives, and for letting device time pass.
    QByteArray collect(int ms)
    {
        pump(std::chrono::milliseconds(ms));
        QByteArray out = m_inbox;
        m_inbox.clear();
        return out;
    }

    void clear() { m_inbox.clear(); }
    int pending() const { return static_cast<int>(m_inbox.size()); }

    std::unique_ptr<SimulatedDevice> device;

private:
    std::unique_ptr<MemoryStream> m_host;
    std::unique_ptr<MemoryStream> m_devEnd;
    QByteArray m_inbox;
};

// The calibrated protocol's sample: marker 0, then a signed 24-bit reading low byte first.
inline int decodeReading(const QByteArray& p)
{
    const int b3 = static_cast<signed char>(p[3]);
    return b3 * 65536 + static_cast<unsigned char>(p[2]) * 256 + static_cast<unsigned char>(p[1]);
}

// The classic protocol's sample, decoded as the workstation does.
inline double decodeClassicPressure(const QByteArray& p)
{
    const int word = static_cast<unsigned char>(p[1]) * 256 + static_cast<unsigned char>(p[0]);
    return ((word >> 4) - 2048) / 6.82666666 / 0.923;
}

inline int decodeClassicOscillation(const QByteArray& p)
{
    const int word = static_cast<unsigned char>(p[3]) * 256 + static_cast<unsigned char>(p[2]);
    return (word >> 4) - 2048;
}

} // namespace tv::devsim::test
