#pragma once

#include "device/bytestream.h"
#include "device/packetcollector.h"
#include "device/samplehistory.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>

namespace tv {

enum class LinkProtocol { Unknown, Classic, Calibrated };

// The 12-byte calibration reply: three signed 32-bit integers, most significant byte first.
struct CalibrationReply
{
    int32_t amplification = 0;
    int32_t scaleField = 0;   // scale x 100
    int32_t offsetField = 0;
    double scale = 3300.0;    // counts per mmHg, may be negative
    int32_t zeroOffset = 0;
    bool scaleValid = false;

    // A scale field of magnitude 300 or less is not a calibration: scale 3300, offset 0.
    static CalibrationReply decode(const QByteArray& reply);

    // Values a calibrated device can hold: an amplification coefficient of 1..1000 (the
    // set-up tool writes 30..200), a sensor of 100..30000 counts per mmHg either way round
    // and a zero inside the signed 24-bit reading. Bytes that merely arrive on a noisy line
    // at that point rarely fit; an uncalibrated device (scale field 300 or less) does not.
    bool plausible() const;
};

// The serial number a device sends is printable text; anything else is not its answer.
bool identification_is_text(const QString& identification);

// Classic command-word bits in the order they are sent on a ready byte.
namespace classic_word {
inline constexpr uint16_t Mode = 0x02;      // 0x10
inline constexpr uint16_t Venous = 0x04;    // 0x11
inline constexpr uint16_t Valve = 0x40;     // 0x30
inline constexpr uint16_t Close = 0x80;     // 0x31
inline constexpr uint16_t Parameter = 0x20; // 0x22 p v
inline constexpr uint16_t Pump = 0x10;      // 0x21
inline constexpr uint16_t Stop = 0x08;      // 0x30 0x20
}

// One live connection to the measuring device over a byte stream: the opening handshake of
// both protocol variants, the packet collectors, sample-packet acceptance with
// re-synchronisation, the classic ready-byte command word and the closing sequences. It
// turns bytes into events; what a sample means is the measurement session's business.
// Every wait is a timer, so the event loop keeps turning.
class LiveLink : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int devtype = 1;
        bool testing = false;
        int initTimerMs = 1500;
    };

    LiveLink(ByteStream* stream, Options options, QObject* parent = nullptr);
    ~LiveLink() override;

    // Opens the port and starts the handshake. False when the port cannot be opened.
    bool open();
    // Stops everything, sends the closing sequence and releases the port; closed() follows.
    // A code of 0 becomes 10 when no sample packet has arrived.
    void close(int code);

    LinkProtocol protocol() const { return m_protocol; }
    bool waitingFirstByte() const { return m_waitingFirst; }
    int firstByte() const { return m_firstByte; }
    bool readySeen() const { return m_readySeen; }
    const CalibrationReply& calibration() const { return m_calibration; }
    bool hasCalibration() const { return m_hasCalibration; }
    QString identification() const { return m_identification; }
    bool isClosing() const { return m_closing; }
    bool sampleArrived() const { return m_sampleArrived; }
    QDateTime firstPacketTime() const { return m_firstPacket; }
    QDateTime lastPacketTime() const { return m_lastPacket; }
    // The last sample packet as it arrived (the testing window shows its raw words).
    QByteArray lastPacket() const { return m_lastPacketBytes; }

    // Sample packets are used only while a measurement runs.
    void setMeasuring(bool running);
    bool measuring() const { return m_measuring; }
    // WaitData's time-out: 10000 ticks from opening, 20 once a calibrated measurement runs.
    void setDataTimeoutTicks(int ticks);

    // Calibrated protocol: commands go out at once.
    void send(const QByteArray& bytes);

    // Classic protocol: commands wait for the device's next ready byte.
    void request(uint16_t bits, int value = -1);
    uint16_t pendingWord() const { return m_word; }
    void setParameterNumber(int p) { m_parameter = p; }
    // The answer to an idle ready byte while measuring: ask for one sample packet.
    void requestSample();

    PacketCollector& waitData() { return m_waitData; }
    PacketCollector& pdp() { return m_pdp; }

signals:
    void firstByteReceived(int value);
    void calibrationReceived();
    void identificationReceived(const QString& text);
    // The initialisation timer fired with the link alive: the window may offer Start.
    void initialised();
    // No first byte in time, no classic ready byte in time, or a port error: result code 1.
    void lost(int code);
    void dataTimedOut();
    void classicSample(int32_t pressure, int32_t oscillation);
    void calibratedReading(int32_t reading);
    // Classic: a ready byte came with no command pending.
    void readyIdle();
    // Classic: the pending word went out on a ready byte.
    void wordSent(uint16_t bits);
    void closed(int result);

private:
    void continueOpening();
    void onBytes(const QByteArray& bytes);
    void dispatch();
    void onFirstByte(int value);
    void onWaitPacket(const QByteArray& packet);
    void onPdpPacket(const QByteArray& packet);
    void onReadyByte();
    void sendWord();
    void armReadyTimer(int ticks);
    void write(const QByteArray& bytes);
    void closeStep(int step);

    QPointer<ByteStream> m_stream;
    Options m_options;
    LinkProtocol m_protocol = LinkProtocol::Unknown;
    bool m_assumeClassic = false;

    PacketCollector m_waitData;
    PacketCollector m_pdp;
    QByteArray m_input;
    QTimer m_initTimer;
    QTimer m_readyTimer;

    bool m_opened = false;
    bool m_waitingFirst = false;
    int m_firstByte = -1;
    bool m_readySeen = false;
    bool m_awaitPacket = false;  // classic: 0x50 sent, the ready trigger is off
    bool m_measuring = false;
    bool m_sampleArrived = false;
    bool m_closing = false;
    bool m_closed = false;
    int m_result = 0;

    CalibrationReply m_calibration;
    bool m_hasCalibration = false;
    QString m_identification;
    QDateTime m_firstPacket;
    QDateTime m_lastPacket;
    QByteArray m_lastPacketBytes;

    uint16_t m_word = 0;
    int m_value = 0;
    int m_parameter = 3;
};

} // namespace tv
