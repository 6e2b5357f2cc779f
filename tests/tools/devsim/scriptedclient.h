#pragma once

#include "device/memorystream.h"
#include "devsim/deviceoptions.h"
#include "devsim/simulateddevice.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace tv::devsim::test {

// A workstation written as a script: it writes bytes into its end of the in-memory pair
// and waits, turning the event loop, until the device's answer is there.
class ScriptedClient
{
public:
    explicit ScriptedClient(DeviceOptions options, DeviceMemory* memory = nullptr)
    {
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

    // Waits until at least n bytes are in the inbox and takes them; empty on time-out.
    QByteArray take(int n, int timeoutMs = 2000)
    {
        if (!waitFor([&] { return m_inbox.size() >= n; }, timeoutMs))
            return {};
        QByteArray out = m_inbox.left(n);
        m_inbox.remove(0, n);
        return out;
    }

    // Turns the event loop for a while and returns everything that arrived meanwhile.
    QByteArray collect(int ms)
    {
        pump(ms);
        QByteArray out = m_inbox;
        m_inbox.clear();
        return out;
    }

    void clear() { m_inbox.clear(); }
    int pending() const { return static_cast<int>(m_inbox.size()); }

    static void pump(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    static bool waitFor(const std::function<bool()>& ready, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!ready()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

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
