#pragma once

#include "devsim/scenario.h"
#include "devsim/signalgenerator.h"

#include <QByteArray>

#include <cstdint>

namespace tv::devsim {

enum class Protocol { Classic, Calibrated };

// Everything that makes one simulated device: its protocol, its patient and its faults.
struct DeviceOptions
{
    Protocol protocol = Protocol::Calibrated;
    Scenario scenario;
    int sbp = 0; // 0: the scenario's value
    int dbp = 0;
    int hr = 0;
    std::uint64_t seed = 1;
    double timeScale = 1.0;
    // The answer to the handshake 0x6D 0x0C; below 100 is what marks the calibrated protocol.
    std::uint8_t statusByte = 0x00;
    SensorCalibration sensor;     // the sensor as it really is
    std::int32_t amplification = 70;
    QByteArray serialNumber = "SIM001";
    QByteArray informationText = "Simulated cuff device                 |20|67|86|0173";
    // Like a real device, it lets the cuff down by itself above this pressure and after
    // this long pumping, whatever the workstation says.
    double overPressureLimit = 305.0;
    int longestInflationSeconds = 120;

    int trueSbp() const { return sbp > 0 ? sbp : scenario.sbp; }
    int trueDbp() const { return dbp > 0 ? dbp : scenario.dbp; }
    int trueHr() const { return hr > 0 ? hr : scenario.hr; }
};

// The stored calibration: what 0x6F, 0x71 and 0x73 report and 0x6E/0x74 overwrite.
struct DeviceCalibration
{
    std::int32_t amplification = 70;
    std::int32_t scale100 = 947700;
    std::int32_t zeroOffset = 120000;
    QByteArray serialNumber;    // 6 bytes
    QByteArray informationText; // 50 bytes
    std::int32_t compensation[4] = {0, 0, 0, 0}; // zero at 0 C, scale x 100 at 0 C, reading at 0 C, K
    int gainIndex = -1; // 0..7, or -1 when none was set
};

// One measurement the device produced, as the truth log records it.
struct MeasurementTruth
{
    QString scenario;
    Protocol protocol = Protocol::Calibrated;
    int sbp = 0;
    int dbp = 0;
    double map = 0.0;
    int hr = 0;
    int samples = 0;
    int beats = 0;
    double maxCuffPressure = 0.0;
    std::uint64_t seed = 0;
    int index = 0;
};

} // namespace tv::devsim
