#pragma once

#include "device/measurementsession.h"
#include "device/repeatinterval.h"
#include "device/memorystream.h"
#include "devsim/deviceoptions.h"
#include "devsim/simulateddevice.h"
#include "support/eventloop.h"

#include <chrono>
#include <memory>

namespace tv::test {

// A measurement session wired to the simulated device over the in-memory cable. Start is
// pressed as soon as the session is ready; everything the workstation sends is recorded.
struct SimulatedMeasurement
{
    std::unique_ptr<MemoryStream> host;
    std::unique_ptr<MemoryStream> deviceEnd;
    std::unique_ptr<devsim::SimulatedDevice> device;
    RepeatInterval repeat;
    std::unique_ptr<MeasurementSession> session;
    QByteArray sent;
    int result = -1;

    SimulatedMeasurement(devsim::DeviceOptions options, MeasurementSettings settings)
    {
        ensure_application();
        MeasurementSession::clearCuffFault();
        auto [h, d] = MemoryStream::createPair();
        host = std::move(h);
        deviceEnd = std::move(d);
        deviceEnd->open();
        QObject::connect(deviceEnd.get(), &ByteStream::bytesArrived, [this](const QByteArray& b) { sent.append(b); });
        device = std::make_unique<devsim::SimulatedDevice>(deviceEnd.get(), std::move(options), nullptr);
        device->beginSession();
        session = std::make_unique<MeasurementSession>(host.get(), std::move(settings), repeat);
        QObject::connect(session.get(), &MeasurementSession::ready, [this] { session->start(); });
        QObject::connect(session.get(), &MeasurementSession::finished, [this](int r) { result = r; });
    }

    bool run()
    {
        if (!session->open())
            return true;
        return wait_until([this] { return result >= 0; }, std::chrono::minutes(2));
    }

    const LiveMeasurement& out() const { return session->output(); }
};

// The classic device is asked for every sample, so it runs slower: a round trip per sample
// must fit in the sample period or the recording thins out.
inline devsim::DeviceOptions simulated(devsim::Protocol protocol, double timeScale = 0.0)
{
    if (timeScale <= 0.0)
        timeScale = protocol == devsim::Protocol::Classic ? 5.0 : 20.0;
    devsim::DeviceOptions o;
    o.protocol = protocol;
    o.timeScale = timeScale;
    return o;
}

inline MeasurementSettings settingsFor(devsim::Protocol protocol, int stopPressure, int ageYears = 40)
{
    MeasurementSettings s;
    s.devtype = protocol == devsim::Protocol::Classic ? 0 : 1;
    s.stopPressure = stopPressure;
    s.ageYears = ageYears;
    return s;
}

} // namespace tv::test
