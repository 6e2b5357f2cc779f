#pragma once

#include "device/autocycles.h"
#include "device/bytestream.h"
#include "device/packetcollector.h"
#include "device/rmid.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tv {

// The device set-up and calibration window: its own connection to a calibrated device, the
// sensor readings and the pressure, the compressor and the valve, the calibration points,
// the calibration and compensation writes (the calibration read back and compared), the
// automatic pressure cycles and the three checks. Every wait is a timer.
class SetupLogic : public QObject
{
    Q_OBJECT

public:
    struct Context
    {
        int devtype = 1;
        // The port for this Start (closed); the window's owner keeps it alive.
        std::function<ByteStream*()> port;
        // Counts per mmHg of the last live measurement connection ("Kx" check).
        std::function<double()> lastLiveScale;
        int leakCheckMs = 60000;
    };

    enum class State { Closed, Connecting, Streaming };
    enum class ReadBack { None, Reading, Matches, Differs, NoReply };

    // The text fields of the window, as typed.
    struct Fields
    {
        QString amplification;
        QString scale100;
        QString zeroOffset;
        QString serial;
        QString information;
        QString text36 = QStringLiteral("123456789012345678901234567890123456");
        QString zeroPercent = QStringLiteral("20");
        QString minPercent = QStringLiteral("67");
        QString maxPercent = QStringLiteral("86");
        // Zero at 0 C, scale x 100 at 0 C, reading at 0 C, K.
        std::array<QString, 4> compensation;
        QString cyclesToDo = QStringLiteral("200");
        QString cycleMin = QStringLiteral("10");
        QString cycleMax = QStringLiteral("220");
        bool checksum2013 = true;
    };

    struct TracePoint
    {
        int pressure = 0;
        int oscillation = 0;
    };

    explicit SetupLogic(Context context, QObject* parent = nullptr);
    ~SetupLogic() override;

    Fields& fields() { return m_fields; }
    const Fields& fields() const { return m_fields; }

    // Buttons.
    void start();
    void setZero();               // "0"
    void setScale200();           // "200"
    void setAmplification();      // "Set amplification coefficient"
    void choosePolarity(bool positive);
    // The write runs on timers; a field that is not a whole number ends it with a message.
    void writeCalibration();
    void zeroAt0C();              // "0mm at 0C"
    void scaleAt0C();             // "200mm at 0C"
    void writeCompensation();
    void composeInformation();    // "*"
    void compressorOn();
    void compressorOff();
    void valveOpen();
    void valveClose();
    void streamOn();
    void streamOff();
    void unprotect();
    void protect();
    // Index 0..7 of 1, 2, 4 ... 128, or -1 when none is chosen.
    void setGain(int index);
    void watchdog(bool on);
    void feedWatchdog();
    void sendInformationRaw();    // "->"
    void pumpStep();              // Q
    void toggleCycles();          // the autocycles' Start / Stop
    void checkFillTime();         // "300 mm Hg"
    void checkLeak();             // "Pneumo"
    void checkScale();            // "Kx"
    void resetCounter();
    // Ctrl+I: the compensation and cycle controls.
    void unlockService() { m_serviceUnlocked = true; emit changed(); }
    // Stops the device, returns it to idle and releases the port; closed() follows.
    void close();

    void setCompressorSpeed(int speed) { m_speed = std::clamp(speed, 0, 255); }
    int compressorSpeed() const { return m_speed; }
    void setTraceWidth(int columns);

    // What the window shows.
    State state() const { return m_state; }
    bool startEnabled() const { return !m_started; }
    bool pointsEnabled() const { return m_started; }
    bool writeEnabled() const { return m_writeEnabled; }
    bool compensationWriteEnabled() const { return m_compensationEnabled || m_serviceUnlocked; }
    bool serviceUnlocked() const { return m_serviceUnlocked; }
    bool positivePolarity() const { return m_scale >= 0; }
    double scale() const { return m_scale; }
    double gain() const { return m_gain; }
    int32_t zeroOffset() const { return m_zeroOffset; }
    QString serialNumber() const { return m_serial; }
    QString informationText() const { return m_information; }
    bool valuesShown() const { return m_started; }
    int pressure() const { return m_pressure; }
    int pressureNow() const { return m_pressureNow; }
    std::optional<int> compensatedPressure() const;
    int32_t lastReading() const { return m_lastReading; }
    int readingsPerSecond() const { return m_perSecond; }
    int counter() const { return m_counter; }
    long long readingsSinceStart() const { return m_readings; }
    const Autocycles& cycles() const { return m_cycles; }
    QString checkResult() const { return m_checkResult; }
    ReadBack readBack() const { return m_readBack; }
    QString readBackText() const;
    const std::vector<TracePoint>& trace() const { return m_trace; }
    int tracePosition() const { return m_tracePos; }

signals:
    void changed();
    // A field that is not a whole number: the runtime's conversion message.
    void problem(const QString& message);
    void closed();

private:
    enum class ReplyPurpose { Start, ReadBack };
    struct Written
    {
        int32_t zeroOffset = 0;
        int32_t scale100 = 0;
        int32_t amplification = 0;
        QByteArray serial;
        QByteArray information;
    };

    void after(int ms, std::function<void()> action);
    void cancelPending();
    void send(const QByteArray& bytes);
    // Two-byte commands of the cycles go out 10 ms apart.
    void sendPaced(uint8_t code, uint8_t argument);
    void onBytes(const QByteArray& bytes);
    void onReply(const QByteArray& packet);
    void requestReply(int size, char command);
    void beginStream(int requests);
    void onReading(int32_t reading);
    void reinitialiseMeans(int32_t around);
    void onDisplayTick();
    void onCounterTick();
    void finishReadBack();
    std::optional<int32_t> wholeNumber(const QString& text);
    int32_t meanRounded() const;

    Context m_context;
    Fields m_fields;
    QPointer<ByteStream> m_port;
    QByteArray m_input;
    PacketCollector m_wd;   // sensor readings
    PacketCollector m_wd2;  // replies
    bool m_resync = false;
    ReplyPurpose m_purpose = ReplyPurpose::Start;

    QTimer m_counterTimer;
    QTimer m_displayTimer;
    QTimer m_pumpOffTimer;
    QTimer m_leakTimer;
    QTimer m_readBackTimer;
    int m_epoch = 0;

    State m_state = State::Closed;
    bool m_started = false;
    bool m_writeEnabled = false;
    bool m_compensationEnabled = false;
    bool m_serviceUnlocked = false;

    double m_scale = 9477.0;
    double m_gain = 1.0;
    int32_t m_zeroOffset = 0;
    int32_t m_scale100 = 0;
    QString m_serial;
    QString m_information;
    std::array<int32_t, 4> m_compensation{};
    bool m_hasCompensation = false;
    int m_speed = 195;

    Rmid m_mean120;
    Rmid m_short;
    Rmid m_long;
    Rmid m_base;
    int32_t m_lastReading = 0;
    int m_pressure = 0;
    int m_pressureNow = 0;
    long long m_readings = 0;
    int m_inSecond = 0;
    int m_perSecond = 0;
    int m_counter = 0;

    std::vector<TracePoint> m_trace;
    int m_traceWidth = 1000;
    int m_tracePos = 0;

    Autocycles m_cycles;
    QString m_checkResult;
    QElapsedTimer m_fillClock;
    bool m_fillRunning = false;
    int m_leakStart = 0;

    Written m_written;
    ReadBack m_readBack = ReadBack::None;
    QString m_readBackDifference;
};

} // namespace tv
