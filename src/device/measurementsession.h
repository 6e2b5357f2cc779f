#pragma once

#include "core/signalcodec.h"
#include "device/autostoprule.h"
#include "device/calibratedsignalpath.h"
#include "device/cuffsafetyrule.h"
#include "device/livelink.h"
#include "device/rateregulator.h"
#include "device/samplehistory.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace tv {

class RepeatInterval;
struct TOptionData;

// What a live measurement needs from the settings (or, in monitoring, from its channel).
struct MeasurementSettings
{
    int devtype = 1;
    int stopPressure = 300;   // autobrv; 0 means Auto
    bool autoMode = false;    // autobr
    int rate = 30;            // Rate
    int porog_k = 14;
    int MinAnPress = 13;
    int minpulse = 60;
    int maxpulse = 100;
    bool slowMachine = false; // slowmachine = 1
    int maximumRate = 50;     // 120 when m_device = 1
    bool venous = false;      // VP
    bool venousHigh = false;  // venous limit 102 instead of 92
    bool autoRegulation = false;  // the box "automatic regulation" (autopulse)
    int ageYears = -1;        // whole years; -1 unknown (treated as an infant)
    bool monitoring = false;
    bool testing = false;
    bool noFiltering = false; // service key: classic spike filter off
    bool writeRecFile = false;
    bool writeDivisionFiles = false;
    // The service replay writes its oscillation values beside the ".rec" file (name + "1");
    // an import of the readings turns this off.
    bool writeReplayOutput = true;
    QString dataFolder;

    static MeasurementSettings fromOptions(const TOptionData& options, int ageYears);
};

// Everything a finished measurement hands to its caller.
struct LiveMeasurement
{
    int result = 0;
    LinkProtocol protocol = LinkProtocol::Unknown;
    QString identification;
    std::vector<SamplePair> pairs;   // n pairs, oscillation renormalised when accepted
    // Calibrated: reading of sample i (zero-corrected) at index i, for i = 0..dcnt; the
    // entry at dcnt is the 0 that follows the last reading.
    std::vector<int32_t> readings;
    int32_t dcnt = 0;                // number of readings
    QString ratio;                   // "2", or "1" after a jump the delta text cannot hold
    double scale = 9477.0;
    int32_t zeroOffset = 0;
    double gain = 1.0;
    int32_t amplification = 0;
    int sampleRate = 0;
    QDateTime timeStart;             // first sample packet
    QDateTime timeEnd;               // last sample packet
    QDateTime startPressed;
    QDateTime measuredAt;            // set when the measurement is accepted
    bool cuffFault = false;
    // The recording ran until the oscillation had clearly fallen from its largest amplitude
    // (the last 51-sample block's amplitude less than half the largest).
    bool endFlag = false;
    int rate = 30;                   // the rate to keep in the settings
    int samples() const { return static_cast<int>(pairs.size()); }
};

// The logic of the live-measurement window without the window: opens the link, starts the
// cuff, turns every sample into pressure and oscillation, applies the stop rules and the
// automatic stop pressure, regulates the compression rate, and at the end hands over the
// recorded signal. All waits are timers; the caller keeps the event loop turning.
class MeasurementSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPairCapacity = 15000;
    static constexpr int kReadingCapacity = 100001;
    static constexpr int kMinimumSamples = 1000;

    // `repeat` is the run's rest between measurements: it keeps Start off after the last
    // accepted measurement and learns the end of this one.
    MeasurementSession(ByteStream* stream, MeasurementSettings settings, RepeatInterval& repeat,
                       QObject* parent = nullptr);
    ~MeasurementSession() override;

    // Opens the link. False (result 2) when the port cannot be opened.
    bool open();
    // Start, Stop and Back of the window.
    bool start();
    void stop();
    void back();
    // The user moved the rate control: 1..maximum rate, 48 replaced by 49.
    void setRate(int rate);
    void setRateFromPosition(double position, double width);
    // The window's box "automatic regulation" and the service key "No filtering" change
    // these while the window is open.
    void setAutoRegulation(bool on);
    void setNoFiltering(bool on) { m_settings.noFiltering = on; }
    // The testing window switches an open session to the testing variants of the rules.
    void setTesting(bool on) { m_settings.testing = on; }
    bool testing() const { return m_settings.testing; }
    // One zero-corrected reading through the calibrated per-sample step: filters, stop rules,
    // history and the recorded pair. The live link, the replay and the device-memory
    // transfer all feed readings this way.
    void processCalibratedReading(int32_t reading);
    // Service replay of a ".rec" file instead of a device; finished() follows the last reading.
    bool replay(const QString& recPath, int intervalMs = 1);

    int result() const { return m_out.result; }
    bool isReady() const { return m_ready; }
    bool isRunning() const { return m_running; }
    bool isFinished() const { return m_finished; }
    bool startAllowed() const;
    int samples() const { return m_n; }
    int rate() const { return m_rate; }
    int stopPressure() const { return m_stopPressure; }
    bool autoMode() const { return m_autoMode; }
    int automaticStopPressure() const { return m_autoStop.stopPressure(); }
    int stopRequest() const { return m_stopRequest; }
    const SampleHistory& history() const { return m_h; }
    const LiveMeasurement& output() const { return m_out; }
    LiveLink* link() const { return m_link.get(); }
    // The per-sample values before the history shift (what the replay writes out).
    const std::vector<int32_t>& samplePressures() const { return m_samplePress; }
    const std::vector<int32_t>& sampleOscillations() const { return m_sampleOsc; }

    // "Auto" and the pressures the list offers (infants get 110, 100, 90 too).
    static QStringList stopPressureChoices(int ageYears, bool venous);
    void chooseStopPressure(const QString& entry);
    static int rateFromPosition(double position, double width, int maximumRate);

    // Cleared at every tick of the monitoring run; otherwise kept for the program run.
    static bool cuffFaultSeen();
    static void clearCuffFault();

signals:
    void protocolDetected(tv::LinkProtocol protocol);
    void ready();
    void started();
    void sampleProcessed(int n, int pressure, int oscillation);
    // Every 200 ms while measuring: elapsed seconds, samples per second, mmHg per second.
    void timerTick(int elapsedSeconds, int sampleRate, double compressionSpeed);
    void finished(int result);

private:
    void connectLink();
    void onCalibration();
    void onInitialised();
    void onReading(int32_t raw);
    void onClassicSample(int32_t pressure, int32_t oscillation);
    void afterSample();
    // The cuff-fault and longest-inflation rules; true when the measurement must stop.
    bool safetyStop(int sampleRate);
    void onReadyIdle();
    void onWordSent(uint16_t bits);
    void onDataTimeout();
    void onMeasurementTimer();
    void sendRate();
    void finish(int code);
    void endOfMeasurement(int result);
    void writeServiceFiles(const QDateTime& now);
    bool calibrated() const;

    MeasurementSettings m_settings;
    RepeatInterval& m_repeat;
    QPointer<ByteStream> m_stream;
    std::unique_ptr<LiveLink> m_link;
    LiveMeasurement m_out;

    CalibratedSignalPath m_path;
    ZeroFinder m_zero;
    AutoStopRule m_autoStop;
    RateRegulator m_regulator;
    CuffReleaseWatch m_release;
    SampleHistory m_h;

    std::vector<SamplePair> m_pairs;
    std::vector<int32_t> m_readings;
    std::vector<int32_t> m_samplePress;
    std::vector<int32_t> m_sampleOsc;
    int m_pairCount = 0;

    QTimer m_measureTimer;
    QTimer m_replayTimer;
    int m_startDelayMs = 200;
    int m_measureMs = 200;
    int m_zeroMs = 100;

    bool m_ready = false;
    bool m_running = false;
    bool m_started = false;
    bool m_startPressed = false;
    bool m_finishing = false;
    bool m_finished = false;
    bool m_compressionSet = false;
    bool m_venousLow = false, m_venousMid = false, m_venousHigh = false;
    bool m_replaying = false;
    bool m_initWordPending = false;
    int m_stopRequest = 1;
    int m_n = 0;
    int m_rate = 30;
    int m_stopPressure = 300;
    bool m_autoMode = false;

    std::vector<int32_t> m_replayReadings;
    std::size_t m_replayPos = 0;
    QString m_replaySource;
};

} // namespace tv
