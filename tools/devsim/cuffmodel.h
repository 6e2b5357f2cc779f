#pragma once

#include <cstdint>

namespace tv::devsim {

// The pneumatic side: pump, valve and leaks acting on the cuff's static pressure.
// Pump rate bytes follow the device: 0 is the fastest, larger is slower, 0xFF is off.
// Valve bytes: 0 closed, 0xFF fully open, values between bleed through a partly open valve.
class CuffModel
{
public:
    // The pump cannot push the cuff beyond this; the device's own limit lies below it.
    static constexpr double MaxPressure = 320.0;

    void setPumpRate(std::uint8_t rate);
    void pumpOff() { setPumpRate(0xFF); }
    // The motor needs a moment to spin up; the pump adds nothing until then.
    void delayPump(double seconds) { m_pumpDelay = seconds; }
    void setValve(std::uint8_t opening) { m_valve = opening; }
    void setLeak(double perSecond) { m_leak = perSecond; }
    void reset();

    bool pumping() const { return m_rate != 0xFF; }
    std::uint8_t pumpRate() const { return m_rate; }
    std::uint8_t valve() const { return m_valve; }
    double pressure() const { return m_pressure; }

    double step(double dt);

    // Rise in mmHg/s of an empty cuff at the given rate byte; it falls as the cuff fills
    // because the pump works against the cuff pressure.
    static double pumpSpeed(std::uint8_t rate);

private:
    double m_pressure = 0.0;
    std::uint8_t m_rate = 0xFF;
    std::uint8_t m_valve = 0xFF;
    double m_leak = 0.001;
    double m_pumpDelay = 0.0;
};

} // namespace tv::devsim
