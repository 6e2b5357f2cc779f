/*
 * Drives one device link as an event-driven state machine. open, with optional wake-up blocks,
 * leads to continueOpening, and the first byte received there picks the classic or the calibrated
 * protocol. dispatch then routes buffered bytes to the ready-byte scanner or to the collectors:
 * m_waitData for 4-byte sample packets, m_pdp for the calibration and identification replies.
 * Classic commands collect in m_word until the next ready byte, while calibrated ones go out at
 * once. close runs a timed sequence ending in closed(result), and m_closing stops every deferred
 * step.
 */
#include "device/livelink.h"

#include "device/porttype.h"
#include "device/setupframes.h"

#include <cmath>
#include <cstdlib>

namespace tv {

namespace {

constexpr char kReadyByte = static_cast<char>(0xAA);
constexpr int kOpeningDataTimeoutTicks = 10000;
// These are ready-byte watchdog lengths in ticks: 100 after the first byte and after each classic
// sample packet, 50 after an ordinary ready byte, and 100 in testing mode.
constexpr int kFirstReadyTicks = 100;
constexpr int kReadyTicks = 50;
constexpr int kTestingReadyTicks = 100;
constexpr int kWakeUpGapMs = 100;

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

} // namespace

// A short reply keeps the defaults (scale 3300, offset 0, not valid). A scale field of 947700
// becomes 9477.0 counts per mmHg, while one of -250 stores the raw fields but leaves the scale and
// offset at their defaults.
CalibrationReply CalibrationReply::decode(const QByteArray& reply)
{
    CalibrationReply c;
    if (reply.size() < 12)
        return c;
    c.amplification = read_be32(reply, 0);
    c.scaleField = read_be32(reply, 4);
    c.offsetField = read_be32(reply, 8);
    if (std::llabs(static_cast<long long>(c.scaleField)) > 300) {
        c.scale = c.scaleField / 100.0;
        c.zeroOffset = c.offsetField;
        c.scaleValid = true;
    }
    return c;
}

bool CalibrationReply::plausible() const
{
    // 1 << 23 bounds a signed 24-bit reading, so the zero must lie strictly between -8388608 and
    // 8388608.
    constexpr int32_t kReadingLimit = 1 << 23;
    const double magnitude = std::abs(scale);
    return scaleValid && amplification >= 1 && amplification <= 1000 && magnitude >= 100.0 && magnitude <= 30000.0
        && zeroOffset > -kReadingLimit && zeroOffset < kReadingLimit;
}

bool identification_is_text(const QString& identification)
{
    // Each character must be printable ASCII, 0x20 to 0x7E, and an empty string counts as text.
    for (const QChar c : identification)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

LiveLink::LiveLink(ByteStream* stream, Options options, QObject* parent)
    : QObject(parent)
    , m_stream(stream)
    , m_options(std::move(options))
{
    // Port types without a handshake count as classic before the first byte arrives. This decides
    // whether the opening bytes 0x6D 0x0C are sent and which closing sequence runs.
    m_assumeClassic = !port_type(m_options.devtype).handshake;
    m_initTimer.setSingleShot(true);
    m_readyTimer.setSingleShot(true);
    // The first firing reports a loss if no first byte has come yet, and otherwise declares the
    // link initialised.
    connect(&m_initTimer, &QTimer::timeout, this, [this] {
        if (m_closing)
            return;
        if (m_waitingFirst) {
            emit lost(1);
            return;
        }
        emit initialised();
    });
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        if (!m_closing)
            emit lost(1);
    });
    connect(&m_waitData, &PacketCollector::timedOut, this, [this] {
        if (!m_closing)
            emit dataTimedOut();
    });
    if (m_stream) {
        connect(m_stream, &ByteStream::bytesArrived, this, &LiveLink::onBytes);
        // A port error counts as a loss only after a successful open and before closing.
        connect(m_stream, &ByteStream::errorOccurred, this, [this](const QString&) {
            if (m_opened && !m_closing)
                emit lost(1);
        });
    }
}

LiveLink::~LiveLink()
{
    // The port is closed here only if it was opened and the closing sequence has not already
    // closed it; the QPointer is null if the stream was deleted first.
    if (m_stream && m_opened && !m_closed)
        m_stream->close();
}

bool LiveLink::open()
{
    if (!m_stream || !m_stream->open())
        return false;
    m_opened = true;
    const PortType type = port_type(m_options.devtype);
    if (type.wakeUpBlocks) {
        // The radio and USB bridges sleep; two blocks wake them before the handshake.
        write(QByteArray(16, '\x0F'));
        // The two blocks go out 100 ms apart, followed by another 100 ms. Whatever arrived in that
        // time is discarded before the handshake starts.
        QTimer::singleShot(kWakeUpGapMs, this, [this] {
            if (m_closing)
                return;
            write(QByteArray(16, '\x0F'));
            QTimer::singleShot(kWakeUpGapMs, this, [this] {
                if (m_closing)
                    return;
                m_input.clear();
                continueOpening();
            });
        });
    } else {
        continueOpening();
    }
    return true;
}

void LiveLink::continueOpening()
{
    // One byte is collected with the long opening time-out; if it has still not come when the init
    // timer fires, lost(1) follows.
    m_waitingFirst = true;
    m_waitData.setSize(1);
    m_waitData.setAutoRearm(false);
    m_waitData.setTimeoutTicks(kOpeningDataTimeoutTicks);
    m_waitData.setEnabled(true);
    m_initTimer.start(m_options.initTimerMs);
    if (!m_assumeClassic) {
        write(bytesOf({0x6D}));
        QTimer::singleShot(1, this, [this] {
            if (!m_closing)
                write(bytesOf({0x0C}));
        });
    }
    dispatch();
}

void LiveLink::onBytes(const QByteArray& bytes)
{
    if (m_closing || !m_opened)
        return;
    m_input.append(bytes);
    dispatch();
}

void LiveLink::dispatch()
{
    QByteArray packet;
    // The order matters: the first byte comes first, then classic bytes between samples, then
    // sample packets before control replies. A branch that cannot complete a packet returns and
    // waits for more bytes.
    while (!m_closing && !m_input.isEmpty()) {
        if (m_waitingFirst) {
            if (!m_waitData.take(m_input, packet))
                return;
            onFirstByte(static_cast<uint8_t>(packet.at(0)));
            continue;
        }
        if (m_protocol == LinkProtocol::Classic && !m_awaitPacket) {
            // Between samples only the ready byte means anything.
            const qsizetype at = m_input.indexOf(kReadyByte);
            if (at < 0) {
                m_input.clear();
                return;
            }
            // Everything up to and including the ready byte is dropped: input 01 02 AA 05 leaves
            // 05 for the next pass.
            m_input.remove(0, at + 1);
            onReadyByte();
            continue;
        }
        if (m_waitData.take(m_input, packet)) {
            onWaitPacket(packet);
            continue;
        }
        if (m_pdp.take(m_input, packet)) {
            onPdpPacket(packet);
            continue;
        }
        return;
    }
}

void LiveLink::onFirstByte(int value)
{
    m_waitingFirst = false;
    m_firstByte = value;
    // A first byte of 100 or more means the classic device, e.g. 170; 5 means calibrated. Classic
    // arms the ready watchdog and keeps WaitData running, while calibrated sends 0x6F and expects
    // the 12-byte calibration reply through PDP.
    if (value >= 100) {
        m_protocol = LinkProtocol::Classic;
        m_awaitPacket = false;
        armReadyTimer(kFirstReadyTicks);
        m_waitData.setAutoRearm(true);
        m_waitData.setEnabled(true);
    } else {
        m_protocol = LinkProtocol::Calibrated;
        write(bytesOf({0x6F}));
        m_pdp.setSize(12);
        m_pdp.setEnabled(true);
        m_waitData.setEnabled(false);
        m_waitData.setAutoRearm(false);
    }
    m_waitData.setSize(4);
    emit firstByteReceived(value);
}

void LiveLink::onPdpPacket(const QByteArray& packet)
{
    // The calibration reply is answered with 0x71 and followed by a 6-byte identification. After
    // that, PDP turns off and WaitData takes over the sample stream.
    if (packet.size() == 12) {
        m_calibration = CalibrationReply::decode(packet);
        m_hasCalibration = true;
        m_pdp.setSize(6);
        m_pdp.setEnabled(true);
        write(bytesOf({0x71}));
        emit calibrationReceived();
        return;
    }
    if (packet.size() == 6) {
        m_identification = QString::fromLatin1(packet).trimmed();
        emit identificationReceived(m_identification);
    }
    m_waitData.setAutoRearm(true);
    m_waitData.setEnabled(true);
    m_pdp.setEnabled(false);
}

void LiveLink::onWaitPacket(const QByteArray& packet)
{
    const bool classic = m_protocol == LinkProtocol::Classic;
    if (packet.size() != 4) {
        // The skipped byte of a calibrated re-synchronisation, or a stray size.
        m_waitData.setSize(4);
        m_waitData.setAutoRearm(true);
        m_waitData.setEnabled(true);
        return;
    }
    if (classic)
        m_awaitPacket = false;  // the ready trigger is on again after every packet
    // Outside a measurement, a packet still clears the classic await flag above but is otherwise
    // dropped and never counts as an arrived sample.
    if (!m_measuring)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    if (!m_firstPacket.isValid())
        m_firstPacket = now;
    m_lastPacket = now;
    if (classic)
        armReadyTimer(kFirstReadyTicks);
    if (packet.at(0) != 0) {
        // Out of step. The calibrated stream is continuous: skipping one byte moves the
        // frame by one, so the marker is found again within four packets. The classic
        // device sends nothing unasked, so waiting for its next ready byte is enough.
        if (!classic)
            m_waitData.setSize(1);
        return;
    }
    // This flag decides whether close turns code 0 into 10.
    m_sampleArrived = true;
    m_lastPacketBytes = packet;
    if (classic) {
        const ClassicSample s = decode_classic_packet(packet);
        emit classicSample(s.pressure, s.oscillation);
    } else {
        emit calibratedReading(decode_calibrated_packet(packet));
    }
}

void LiveLink::onReadyByte()
{
    // Every ready byte re-arms the watchdog, so a device that stops sending them triggers lost(1).
    armReadyTimer(m_options.testing ? kTestingReadyTicks : kReadyTicks);
    if (!m_readySeen) {
        // The first ready byte only shows the device is alive; initialisation runs from here.
        m_readySeen = true;
        m_initTimer.start(m_options.initTimerMs);
        return;
    }
    // A pending command word takes this ready byte; readyIdle is emitted only when nothing is
    // pending.
    if (m_word != 0) {
        sendWord();
        return;
    }
    emit readyIdle();
}

void LiveLink::sendWord()
{
    // The word is cleared before sending, so bits requested after this point wait for the next
    // ready byte.
    const uint16_t w = m_word;
    m_word = 0;
    QByteArray out;
    // Bytes go out in the fixed order below whatever order the bits were requested in: Pump with
    // Mode sends 0x10 and then 0x21.
    if (w & classic_word::Mode)
        out.append('\x10');
    if (w & classic_word::Venous)
        out.append('\x11');
    if (w & classic_word::Valve)
        out.append('\x30');
    if (w & classic_word::Close)
        out.append('\x31');
    if (w & classic_word::Parameter)
        out += bytesOf({0x22, m_parameter & 0xFF, m_value & 0xFF});
    if (w & classic_word::Pump)
        out.append('\x21');
    if (w & classic_word::Stop) {
        if (!m_options.testing)
            out.append('\x30');
        out.append('\x20');
    }
    write(out);
    emit wordSent(w);
}

void LiveLink::request(uint16_t bits, int value)
{
    // Bits accumulate until the next ready byte, so a bit requested twice is sent once, and a
    // later Parameter request overwrites the value.
    m_word |= bits;
    if (bits & classic_word::Parameter)
        m_value = value;
}

void LiveLink::requestSample()
{
    // m_awaitPacket stops dispatch from scanning for ready bytes until the 4-byte packet has been
    // taken.
    if (m_protocol != LinkProtocol::Classic || m_closing)
        return;
    m_awaitPacket = true;
    m_waitData.setSize(4);
    m_waitData.setAutoRearm(true);
    m_waitData.setEnabled(true);
    write(bytesOf({0x50}));
}

void LiveLink::setMeasuring(bool running)
{
    m_measuring = running;
}

void LiveLink::setDataTimeoutTicks(int ticks)
{
    m_waitData.setTimeoutTicks(ticks);
}

void LiveLink::send(const QByteArray& bytes)
{
    if (!m_closing)
        write(bytes);
}

void LiveLink::armReadyTimer(int ticks)
{
    m_readyTimer.start(ticks * kTickMs);
}

void LiveLink::write(const QByteArray& bytes)
{
    if (!m_stream || bytes.isEmpty())
        return;
    m_stream->write(bytes);
}

void LiveLink::close(int code)
{
    if (m_closing)
        return;
    m_closing = true;
    m_measuring = false;
    m_initTimer.stop();
    m_readyTimer.stop();
    m_pdp.setEnabled(false);
    // close(0) with no sample packet gives result 10; close(3) stays 3 either way.
    m_result = code == 0 && !m_sampleArrived ? 10 : code;
    // A link that was never opened sends nothing, but closed() is still emitted from the event
    // loop, not from inside close.
    if (!m_opened) {
        m_closed = true;
        QTimer::singleShot(0, this, [this] { emit closed(m_result); });
        return;
    }
    // Before the first byte, a port type without a handshake is closed the classic way.
    const bool classic = m_protocol == LinkProtocol::Classic
        || (m_protocol == LinkProtocol::Unknown && m_assumeClassic);
    if (classic) {
        // Classic: valve and stop are sent twice, then step 5 closes the port 10 ms later.
        write(bytesOf({0x30, 0x20, 0x30, 0x20}));
        m_waitData.setEnabled(false);
        QTimer::singleShot(10, this, [this] { closeStep(5); });
    } else {
        closeStep(0);
    }
}

void LiveLink::closeStep(int step)
{
    // Calibrated: stop twice with a pause for the valve, the stop block, then the idle block.
    auto next = [this](int ms, int s) { QTimer::singleShot(ms, this, [this, s] { closeStep(s); }); };
    // Calibrated timing: 0x79, 120 ms, 0x79, 140 ms, sixteen 0x79, 10 ms, sixteen zero bytes, 10
    // ms, then close. Any other step, such as 5, closes at once.
    switch (step) {
    case 0:
        write(bytesOf({0x79}));
        next(120, 1);
        return;
    case 1:
        write(bytesOf({0x79}));
        next(140, 2);
        return;
    case 2:
        write(QByteArray(16, '\x79'));
        m_waitData.setAutoRearm(false);
        m_waitData.setEnabled(false);
        next(10, 3);
        return;
    case 3:
        write(QByteArray(16, '\0'));
        next(10, 5);
        return;
    default:
        if (m_stream)
            m_stream->close();
        m_closed = true;
        m_input.clear();
        QTimer::singleShot(2 * kTickMs, this, [this] { emit closed(m_result); });
        return;
    }
}

} // namespace tv
