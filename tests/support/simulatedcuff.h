#pragma once
// The simulated cuff device served from this process over the in-memory cable (header only:
// a test that includes it links tavrin_devsim).

#include "device/memorystream.h"
#include "devsim/deviceoptions.h"
#include "devsim/scenario.h"
#include "devsim/simulateddevice.h"
#include "support/eventloop.h"

#include <memory>

namespace tv::test {

struct SimulatedCuff
{
    std::unique_ptr<MemoryStream> host;
    std::unique_ptr<MemoryStream> deviceEnd;
    std::unique_ptr<devsim::SimulatedDevice> device;

    // A calibrated device with a normal adult at `timeScale` times real time.
    explicit SimulatedCuff(const QString& scenario = QStringLiteral("normal"), double timeScale = 20.0)
        : SimulatedCuff(calibrated(scenario, timeScale))
    {
    }

    // A device made to measure (sensor, stored calibration, texts).
    explicit SimulatedCuff(devsim::DeviceOptions o)
    {
        ensure_application();
        auto [h, d] = MemoryStream::createPair();
        host = std::move(h);
        deviceEnd = std::move(d);
        deviceEnd->open();
        device = std::make_unique<devsim::SimulatedDevice>(deviceEnd.get(), std::move(o), nullptr);
        device->beginSession();
    }
    ByteStream* stream() const { return host.get(); }

    static devsim::DeviceOptions calibrated(const QString& scenario, double timeScale)
    {
        devsim::DeviceOptions o;
        o.protocol = devsim::Protocol::Calibrated;
        o.scenario = *devsim::Scenario::parse(scenario);
        o.timeScale = timeScale;
        return o;
    }
};

}
