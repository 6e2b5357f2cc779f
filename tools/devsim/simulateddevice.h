#pragma once

#include "devsim/commandparser.h"
#include "devsim/devicememory.h"
#include "devsim/deviceoptions.h"
#include "devsim/memoryblockhandler.h"
#include "devsim/signalgenerator.h"

#include "device/bytestream.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tv::devsim {

// The cuff device as the workstation sees it through a byte stream: it answers the live
// protocol it was built for (classic or calibrated), the memory block commands and the
// set-up commands, and streams 100 samples per second of a simulated patient. Samples are
// paced by a timer (scaled by the time scale) and the event loop is never blocked.
class SimulatedDevice : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Idle, Measuring, Releasing, Testing };
    // Why the device last let the cuff down on its own.
    enum class SelfRelease { None, OverPressure, LongestInflation };

    SimulatedDevice(ByteStream* stream, DeviceOptions options, DeviceMemory* memory, QObject* parent = nullptr);
    ~SimulatedDevice() override;

    // A workstation has connected (or the in-memory pair is ready): start talking.
    void beginSession();
    // The workstation has gone: finish what ran and fall quiet.
    void endSession();
    bool inSession() const { return m_inSession; }

    Mode mode() const { return m_mode; }
    bool streaming() const { return m_streaming; }
    bool silent() const { return m_silent; }
    bool isProtected() const { return m_protected; }
    bool watchdogOn() const { return m_watchdogOn; }
    double cuffPressure() const;
    const DeviceCalibration& calibration() const { return m_calibration; }
    const DeviceOptions& options() const { return m_options; }
    int measurementsProduced() const { return m_measurementIndex; }
    SelfRelease lastSelfRelease() const { return m_selfRelease; }

signals:
    void measurementFinished(const tv::devsim::MeasurementTruth& truth);
    void calibrationWritten();

private:
    void onBytes(const QByteArray& bytes);
    void onTick();
    void produceSample();
    void guardCuff();
    // Classic: one sample and a ready byte, when the device's clock allows the next sample.
    void classicStep();
    void handle(const DeviceCommand& cmd);
    void handleClassic(const DeviceCommand& cmd);
    void handleCalibrated(const DeviceCommand& cmd);
    void handleWrite(const DeviceCommand& cmd);
    void startMeasurement(bool calibratedStart);
    void finishMeasurement();
    void release();
    void reply(const QByteArray& bytes);
    void sendReady();
    qint64 readyRepeatMs() const;
    void sendNow(const QByteArray& bytes);
    QByteArray garbage();
    qint64 nowMs() const { return m_clock.elapsed(); }

    QPointer<ByteStream> m_stream;
    DeviceOptions m_options;
    DeviceMemory* m_memory;
    std::unique_ptr<DeviceMemory> m_ownMemory;
    std::unique_ptr<MemoryBlockHandler> m_blocks;
    CommandParser m_parser;
    std::unique_ptr<SignalGenerator> m_signal;
    DeviceCalibration m_calibration;
    Rng m_noise;

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_samplesDone = 0;
    qint64 m_pacingStartMs = 0;

    bool m_inSession = false;
    Mode m_mode = Mode::Idle;
    bool m_streaming = false;
    bool m_silent = false;
    bool m_protected = true;
    bool m_watchdogOn = false;
    qint64 m_watchdogFedSample = 0;
    Sample m_last;
    QByteArray m_outBatch; // stream bytes of one timer tick, written at once
    int m_measurementIndex = 0;
    int m_samplesInMeasurement = 0;
    int m_inflationSamples = 0;  // on the device's clock since the pump was started
    SelfRelease m_selfRelease = SelfRelease::None;
    int m_samplesSinceStart = 0; // streamed since the last start, for link loss and garbage
    double m_maxCuff = 0.0;
    int m_beatsAtStart = 0;
    // Classic protocol: the ready byte waits for an answer before the next one goes out.
    bool m_readyOutstanding = false;
    qint64 m_readySentMs = 0;
    std::uint8_t m_classicRate = 255;
};

} // namespace tv::devsim
