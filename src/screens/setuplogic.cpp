/*
 * Runs a set-up session with the device over a byte stream. start opens the port, wakes devices
 * not of type 3, and asks for a 12-byte calibration reply; for those devices it then asks for a
 * 6-byte serial and a 50-byte information reply before the input switches to 4-byte reading
 * packets. Each reading updates running means, the pressure, the trace and the fill check. Five
 * timers drive the display and cycles, the per-second rate, the pump pulse, the leak check and the
 * read-back limit. Delayed steps go through after, whose epoch lets start and close drop those
 * still pending.
 */
#include "screens/setuplogic.h"

#include "core/translation.h"
#include "device/blockcommand.h"
#include "device/setupframes.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

// Period of the display timer, which also paces the automatic cycles' decisions.
constexpr int kDisplayMs = 200;
// Length of one compressor pulse from pumpStep before the single-shot timer turns it off.
constexpr int kPumpStepMs = 100;
// Gap between the code byte and its argument byte in sendPaced.
constexpr int kPacedGapMs = 10;
// Readings after Start shown unaveraged, before the 120-reading mean has filled.
constexpr int kUnaveragedReadings = 300;
// How long the read-back of a written calibration may take before it counts as unanswered.
constexpr int kReadBackLimitMs = 3000;
// Device type that skips the wake-up sequence at start and is not asked for the serial or
// information replies.
constexpr int kPortType3 = 3;

// The casts to char keep values above 0x7F as the same raw bytes.
QByteArray bytes2(uint8_t a, uint8_t b)
{
    QByteArray out;
    out.append(static_cast<char>(a));
    out.append(static_cast<char>(b));
    return out;
}

} // namespace

SetupLogic::SetupLogic(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // The five timers are wired once here; the leak timer gets its interval from the context at
    // each check.
    m_counterTimer.setInterval(1000);
    connect(&m_counterTimer, &QTimer::timeout, this, &SetupLogic::onCounterTick);
    m_displayTimer.setInterval(kDisplayMs);
    connect(&m_displayTimer, &QTimer::timeout, this, &SetupLogic::onDisplayTick);
    m_pumpOffTimer.setSingleShot(true);
    m_pumpOffTimer.setInterval(kPumpStepMs);
    // The pump pulse ends by sending the same two bytes as compressorOff.
    connect(&m_pumpOffTimer, &QTimer::timeout, this, [this] { send(bytes2(0x67, 0xFF)); });
    m_leakTimer.setSingleShot(true);
    connect(&m_leakTimer, &QTimer::timeout, this, [this] {
        // The leak result is the pressure drop since checkLeak, e.g. 180 at the start and 174 at
        // the timeout gives 6.
        m_checkResult = QString::number(m_leakStart - m_pressure);
        emit changed();
    });
    m_readBackTimer.setSingleShot(true);
    m_readBackTimer.setInterval(kReadBackLimitMs);
    connect(&m_readBackTimer, &QTimer::timeout, this, [this] {
        // A reply that arrived in time has already moved m_readBack on, so a late timeout does
        // nothing.
        if (m_readBack != ReadBack::Reading)
            return;
        m_readBack = ReadBack::NoReply;
        // Without a reply the stream is still resumed, asked for twice as after a completed
        // read-back.
        beginStream(2);
        emit changed();
    });
    // The means start centred on zero until a calibration supplies the zero offset.
    reinitialiseMeans(0);
}

SetupLogic::~SetupLogic()
{
    // The port may outlive this object, so its connections to this object are cut here; the
    // QPointer is null if the port is already gone.
    if (m_port)
        disconnect(m_port, nullptr, this, nullptr);
}

// Runs action after ms milliseconds unless cancelPending ran in between, because the epoch
// captured now must still match when the timer fires. The timer is tied to this object, so it does
// not fire after this object is destroyed.
void SetupLogic::after(int ms, std::function<void()> action)
{
    const int epoch = m_epoch;
    QTimer::singleShot(ms, this, [this, epoch, action = std::move(action)] {
        if (epoch == m_epoch)
            action();
    });
}

void SetupLogic::cancelPending()
{
    ++m_epoch;
}

void SetupLogic::send(const QByteArray& bytes)
{
    // Writes are dropped silently when there is no port or the port is closed.
    if (m_port && m_port->isOpen())
        m_port->write(bytes);
}

void SetupLogic::sendPaced(uint8_t code, uint8_t argument)
{
    send(QByteArray(1, static_cast<char>(code)));
    // The argument byte is sent through after, so cancelPending drops it as well.
    after(kPacedGapMs, [this, argument] { send(QByteArray(1, static_cast<char>(argument))); });
}

std::optional<int32_t> SetupLogic::wholeNumber(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are allowed; anything else toInt rejects, an empty field included, emits
    // problem with the untrimmed text.
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        return value;
    emit problem(translate("'%1' is not a valid integer value").arg(text));
    return std::nullopt;
}

int32_t SetupLogic::meanRounded() const
{
    // Rounds half away from zero, e.g. a mean of 1234.5 gives 1235 and -1234.5 gives -1235.
    return static_cast<int32_t>(std::lround(m_mean120.mean()));
}

void SetupLogic::reinitialiseMeans(int32_t around)
{
    // m_mean120 and m_long span 120 readings and m_short 13, all centred on around; m_base spans
    // 500 pulse values and always starts at zero.
    m_mean120.init(120, around);
    m_short.init(13, around);
    m_long.init(120, around);
    m_base.init(500, 0);
}

void SetupLogic::setTraceWidth(int columns)
{
    // Widths below one become one; if the write position is already beyond a narrower width, the
    // trace restarts empty.
    m_traceWidth = std::max(columns, 1);
    if (m_tracePos >= m_traceWidth) {
        m_trace.clear();
        m_tracePos = 0;
    }
}

// ---- Start and the replies ----

void SetupLogic::start()
{
    // Delayed steps of an earlier session are dropped first, so their late sends cannot reach the
    // new connection.
    cancelPending();
    m_counterTimer.start();
    m_readings = 0;
    m_inSecond = 0;
    m_perSecond = 0;
    m_counter = 0;
    // A port still open from an earlier Start gets the same byte that close sends first, and is
    // closed before the port is fetched again.
    if (m_port && m_port->isOpen()) {
        send(QByteArray(1, '\x79'));
        m_port->close();
    }
    if (m_port)
        disconnect(m_port, nullptr, this, nullptr);
    // Without a provider, or when opening fails, the state is left as it was and only changed is
    // emitted.
    m_port = m_context.port ? m_context.port() : nullptr;
    m_wd.setEnabled(false);
    m_wd2.setEnabled(false);
    m_input.clear();
    m_readBack = ReadBack::None;
    if (!m_port || !m_port->open()) {
        emit changed();
        return; // Start stays enabled; the user may try again
    }
    // onBytes is connected only after a successful open and disconnected before every new fetch,
    // so it is attached once.
    connect(m_port, &ByteStream::bytesArrived, this, &SetupLogic::onBytes);
    m_state = State::Connecting;
    m_purpose = ReplyPurpose::Start;

    // m_started and the display timer come on 300 ms after the calibration request, whether or not
    // any reply has arrived.
    auto requestCalibration = [this] {
        requestReply(12, '\x6F');
        after(300, [this] {
            m_started = true;
            m_displayTimer.start();
            emit changed();
        });
    };
    // Other device types first get the wake-up block, then 200 ms later the byte unprotect sends,
    // then the calibration request 200 ms after that; type 3 is asked at once.
    if (m_context.devtype != kPortType3) {
        send(wake_up_block());
        after(200, [this, requestCalibration] {
            send(QByteArray(1, '\x65'));
            after(200, requestCalibration);
        });
    } else {
        requestCalibration();
    }
    emit changed();
}

void SetupLogic::requestReply(int size, char command)
{
    // The reply collector is armed for a packet of size bytes without auto re-arming, and the
    // buffered input is cleared before the command so leftover bytes are not read as the reply.
    m_wd2.setSize(size);
    m_wd2.setAutoRearm(false);
    m_wd2.setEnabled(true);
    m_input.clear();
    send(QByteArray(1, command));
}

void SetupLogic::onBytes(const QByteArray& bytes)
{
    // Bytes gather in m_input; the reply collector is tried before the reading collector, and the
    // loop repeats until neither can take a packet.
    m_input += bytes;
    QByteArray packet;
    while (true) {
        if (m_wd2.isEnabled() && m_wd2.take(m_input, packet)) {
            onReply(packet);
            continue;
        }
        if (m_wd.isEnabled() && m_wd.take(m_input, packet)) {
            // A reading packet starts with a zero byte. One that does not is taken as misaligned,
            // so the next take is 3 bytes to shift the framing before 4-byte packets resume.
            if (m_resync) {
                // The 3 bytes after a bad packet are dropped too, then whole packets resume.
                m_resync = false;
                m_wd.setSize(4);
            } else if (packet.at(0) != 0) {
                m_resync = true;
                m_wd.setSize(3);
            } else {
                // Bytes 1 to 3 form a little-endian 24-bit value with byte 3 signed, e.g. bytes 00
                // 10 27 00 give 0x2710 = 10000, while a top byte of FF gives a negative value.
                const int32_t reading = static_cast<int8_t>(packet.at(3)) * 65536
                    + static_cast<uint8_t>(packet.at(2)) * 256 + static_cast<uint8_t>(packet.at(1));
                onReading(reading);
            }
            continue;
        }
        break;
    }
}

void SetupLogic::onReply(const QByteArray& packet)
{
    // Replies are told apart by length alone: 12 bytes is calibration, 6 is the serial, any other
    // length is information. m_purpose decides whether a reply fills the fields or is compared
    // with what was written.
    if (packet.size() == 12) {
        const SetupCalibration c = SetupCalibration::decode(packet);
        if (m_purpose == ReplyPurpose::ReadBack) {
            QStringList differ;
            // Each differing value adds its label, e.g. a changed zero offset and amplification
            // give "B, Amplification coefficient".
            if (c.zeroOffset != m_written.zeroOffset)
                differ << QStringLiteral("B");
            if (c.scale100 != m_written.scale100)
                differ << QStringLiteral("Kx100");
            if (c.amplification != m_written.amplification)
                differ << translate("Amplification coefficient");
            m_readBackDifference = differ.join(QStringLiteral(", "));
        } else {
            m_fields.amplification = QString::number(c.amplification);
            m_fields.scale100 = QString::number(c.scale100);
            m_fields.zeroOffset = QString::number(c.zeroOffset);
            m_scale100 = c.scale100;
            m_scale = c.scale;
            m_zeroOffset = c.zeroOffset;
            // The gain, and the means centred on the zero offset, are taken only from a calibrated
            // device; otherwise the previous gain stays.
            if (c.calibrated) {
                m_gain = c.gain;
                reinitialiseMeans(m_zeroOffset);
            }
        }
        // Devices other than type 3 continue with the serial; type 3 goes straight to the
        // read-back result or the stream.
        if (m_context.devtype != kPortType3) {
            requestReply(6, '\x71');
        } else if (m_purpose == ReplyPurpose::ReadBack) {
            finishReadBack();
        } else {
            beginStream(1);
        }
    } else if (packet.size() == 6) {
        if (m_purpose == ReplyPurpose::ReadBack) {
            // The raw reply is compared with the padded serial that was written.
            if (packet != m_written.serial)
                m_readBackDifference += (m_readBackDifference.isEmpty() ? QString() : QStringLiteral(", "))
                    + translate("Serial number");
        } else {
            m_serial = QString::fromLatin1(packet);
            m_fields.serial = m_serial;
        }
        // The 50-byte information reply comes next, for either purpose.
        requestReply(50, '\x73');
    } else {
        if (m_purpose == ReplyPurpose::ReadBack) {
            if (packet != m_written.information)
                m_readBackDifference += (m_readBackDifference.isEmpty() ? QString() : QStringLiteral(", "))
                    + translate("Information text");
            finishReadBack();
        } else {
            m_information = QString::fromLatin1(packet);
            m_fields.information = m_information;
            beginStream(1);
        }
    }
    emit changed();
}

void SetupLogic::finishReadBack()
{
    m_readBackTimer.stop();
    // Any label gathered in m_readBackDifference makes the result Differs.
    m_readBack = m_readBackDifference.isEmpty() ? ReadBack::Matches : ReadBack::Differs;
    // After a write the stream is asked for twice, as the device may miss the first.
    beginStream(2);
}

void SetupLogic::beginStream(int requests)
{
    // Hands the input over to the reading collector with 4-byte packets, clears any resync and
    // buffered bytes, and sends the stream request byte `requests` times.
    m_wd2.setEnabled(false);
    m_wd.setSize(4);
    m_wd.setAutoRearm(true);
    m_wd.setEnabled(true);
    m_resync = false;
    m_input.clear();
    send(QByteArray(requests, '\x6C'));
    // Pressures are zeroed only on the first switch to streaming, not when a read-back resumes the
    // stream.
    if (m_state != State::Streaming) {
        m_pressure = 0;
        m_pressureNow = 0;
        m_state = State::Streaming;
    }
}

QString SetupLogic::readBackText() const
{
    switch (m_readBack) {
    case ReadBack::None:
        return {};
    case ReadBack::Reading:
        return translate("Reading the calibration back...");
    case ReadBack::Matches:
        return translate("Calibration read back: matches what was written");
    case ReadBack::Differs:
        return translate("Calibration read back: differs from what was written (%1)").arg(m_readBackDifference);
    case ReadBack::NoReply:
        return translate("Calibration read back: the device did not answer");
    }
    return {};
}

// ---- Readings ----

void SetupLogic::onReading(int32_t reading)
{
    // m_readings governs the unaveraged period, m_inSecond the per-second rate and m_counter the
    // count the user can reset.
    ++m_readings;
    ++m_inSecond;
    ++m_counter;
    m_lastReading = reading;
    // The means hold the raw readings whatever the polarity: the zero offset and the signed
    // scale then give the pressure either way round.
    m_mean120.push(reading);
    m_short.push(reading);
    m_long.push(reading);

    // A zero scale is taken as 1 so the division stays defined.
    const double scale = m_scale == 0.0 ? 1.0 : m_scale;
    // Pressure is counts above the zero offset divided by counts per unit, e.g. reading 19000,
    // offset 500 and scale 92.5 give 200; with a negative scale, readings below the offset give a
    // positive pressure.
    m_pressureNow = static_cast<int>(std::lround((reading - m_zeroOffset) / scale));
    // Up to the 300th reading the instantaneous value is shown; after that, the 120-reading mean
    // is used.
    m_pressure = m_readings <= kUnaveragedReadings ? m_pressureNow
                                                   : static_cast<int>(std::lround((m_mean120.mean() - m_zeroOffset) / scale));

    // The pulse part for the trace only: short mean less long mean, scaled by the working gain.
    const auto pulse = static_cast<int32_t>(std::lround((m_short.mean() - m_long.mean()) * m_gain * 100.0 / std::abs(scale)));
    m_base.push(pulse);
    // e.g. a pulse of 37 with a base mean of 12.4 gives 37 - 12 = 25.
    const int oscillation = pulse - static_cast<int>(std::lround(m_base.mean()));

    // The fill check ends at the first pressure above 299: it records the elapsed time as
    // hh:mm:ss, opens the valve and stops the compressor.
    if (m_fillRunning && m_pressure > 299) {
        m_fillRunning = false;
        m_checkResult = QTime(0, 0).addMSecs(m_fillClock.elapsed()).toString(QStringLiteral("hh:mm:ss"));
        valveOpen();
        compressorOff();
    }

    // The trace wraps: reaching the width clears it and restarts at position zero.
    if (m_tracePos >= m_traceWidth) {
        m_trace.clear();
        m_tracePos = 0;
    }
    m_trace.push_back({m_pressure, oscillation});
    ++m_tracePos;
}

std::optional<int> SetupLogic::compensatedPressure() const
{
    // The second compensation value is a scale times 100, e.g. a mean of 20500, a zero of 500 and
    // 10000 give 20000 / 100 = 200.
    if (!m_hasCompensation || m_compensation[1] == 0)
        return std::nullopt;
    return static_cast<int>(std::lround((m_mean120.mean() - m_compensation[0]) / (m_compensation[1] / 100.0)));
}

void SetupLogic::onCounterTick()
{
    // The readings counted during the last second become the rate that is shown.
    m_perSecond = m_inSecond;
    m_inSecond = 0;
    emit changed();
}

void SetupLogic::onDisplayTick()
{
    // On each display tick the cycles decide from the pressure. Pump closes the valve and then
    // runs the compressor; Release stops the compressor and then opens the valve; End opens the
    // valve and then stops the compressor. Each pair of bytes is paced.
    switch (m_cycles.tick(m_pressure)) {
    case Autocycles::Command::None:
        break;
    case Autocycles::Command::Pump:
        sendPaced(0x68, 0x00);
        // The second command waits long enough for both bytes of the first command to go out.
        after(2 * kPacedGapMs, [this] { sendPaced(0x67, static_cast<uint8_t>(m_speed)); });
        break;
    case Autocycles::Command::Release:
        sendPaced(0x67, 0xFF);
        after(2 * kPacedGapMs, [this] { sendPaced(0x68, 0xFF); });
        break;
    case Autocycles::Command::End:
        sendPaced(0x68, 0xFF);
        after(2 * kPacedGapMs, [this] { sendPaced(0x67, 0xFF); });
        break;
    }
    emit changed();
}

void SetupLogic::resetCounter()
{
    m_counter = 0;
    emit changed();
}

// ---- Calibration points and writes ----

void SetupLogic::setZero()
{
    // The 120-reading mean becomes the zero offset; the pressure uses it at once, but the device
    // gets it only through writeCalibration.
    m_zeroOffset = meanRounded();
    m_fields.zeroOffset = QString::number(m_zeroOffset);
    m_writeEnabled = true;
    emit changed();
}

void SetupLogic::setScale200()
{
    // Counts per unit at 200, times 100, e.g. mean 19000 and zero 500 give 18500 / 200 * 100 =
    // 9250; m_scale itself changes only in writeCalibration.
    m_scale100 = static_cast<int32_t>(std::lround((m_mean120.mean() - m_zeroOffset) / 200.0 * 100.0));
    m_fields.scale100 = QString::number(m_scale100);
    m_writeEnabled = true;
    emit changed();
}

void SetupLogic::setAmplification()
{
    // The amplification field is read only when the write runs.
    m_writeEnabled = true;
    emit changed();
}

void SetupLogic::choosePolarity(bool positive)
{
    // Keeps the magnitude of the scale and sets its sign; the last raw reading becomes the new
    // zero, and the means are recentred there.
    m_scale = positive ? std::abs(m_scale) : -std::abs(m_scale);
    m_zeroOffset = m_lastReading;
    m_fields.zeroOffset = QString::number(m_zeroOffset);
    reinitialiseMeans(m_zeroOffset);
    emit changed();
}

void SetupLogic::writeCalibration()
{
    // The button is disabled while the write runs; the byte streamOff sends goes out first, and
    // the fields are read 30 ms later.
    m_writeEnabled = false;
    send(QByteArray(1, '\x6B'));
    emit changed();
    after(30, [this] {
        // Fields are checked in order and the first one that is not a whole number stops the rest,
        // so only one problem is emitted.
        const auto zero = wholeNumber(m_fields.zeroOffset);
        const auto scale100 = zero ? wholeNumber(m_fields.scale100) : std::nullopt;
        const auto amplification = scale100 ? wholeNumber(m_fields.amplification) : std::nullopt;
        if (!amplification) {
            // Nothing was written: the button is offered again rather than left dead.
            m_writeEnabled = true;
            emit changed();
            return;
        }
        m_zeroOffset = *zero;
        m_scale100 = *scale100;
        // The working values change before the write is sent, e.g. 9250 in the field gives a scale
        // of 92.5 and 1500 gives a gain of 1.5.
        m_scale = *scale100 / 100.0;
        m_gain = *amplification / 1000.0;
        reinitialiseMeans(m_zeroOffset);
        send(calibration_write(*zero, *scale100, *amplification, m_fields.serial, m_fields.information,
                               m_fields.checksum2013));
        // The serial and information are kept padded to their fixed lengths, so they compare byte
        // for byte with the replies.
        m_written = {*zero, *scale100, *amplification, padded_text(m_fields.serial, kSerialLength),
                     padded_text(m_fields.information, kInformationLength)};
        m_readBack = ReadBack::Reading;
        m_readBackDifference.clear();
        emit changed();
        // The device's own answer tells whether the write took: read the values back, then
        // the stream resumes.
        after(300, [this] {
            // The reading collector is stopped and the purpose switched before the request, so the
            // replies are compared rather than loaded; the 3-second limit starts with it.
            m_wd.setEnabled(false);
            m_purpose = ReplyPurpose::ReadBack;
            m_readBackTimer.start();
            requestReply(12, '\x6F');
        });
    });
}

void SetupLogic::zeroAt0C()
{
    // The 120-reading mean becomes the zero at 0 C and enables the compensation write.
    m_fields.compensation[0] = QString::number(meanRounded());
    m_compensationEnabled = true;
    emit changed();
}

void SetupLogic::scaleAt0C()
{
    bool ok = false;
    // Without a whole number in the first compensation field nothing happens, and no message is
    // shown.
    const int zero = m_fields.compensation[0].trimmed().toInt(&ok);
    if (!ok)
        return;
    // Same formula as setScale200, measured against the zero at 0 C.
    m_fields.compensation[1] = QString::number(std::lround((m_mean120.mean() - zero) / 200.0 * 100.0));
    emit changed();
}

void SetupLogic::writeCompensation()
{
    send(QByteArray(1, '\x6B'));
    after(100, [this] {
        // All four fields must be whole numbers; the first one that is not emits problem, and
        // nothing is sent or stored.
        std::array<int32_t, 4> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto v = wholeNumber(m_fields.compensation[i]);
            if (!v)
                return;
            values[i] = *v;
        }
        send(compensation_write(values));
        m_compensation = values;
        m_hasCompensation = true;
        // The stream is asked for twice, 300 ms after the write.
        after(300, [this] { send(QByteArray(2, '\x6C')); });
        emit changed();
    });
}

void SetupLogic::composeInformation()
{
    // The three percentages must be whole numbers, checked in order, before
    // composed_information_text combines them with the 36-character text.
    const auto zero = wholeNumber(m_fields.zeroPercent);
    const auto minimum = zero ? wholeNumber(m_fields.minPercent) : std::nullopt;
    const auto maximum = minimum ? wholeNumber(m_fields.maxPercent) : std::nullopt;
    if (!maximum)
        return;
    m_fields.information = composed_information_text(m_fields.text36, *zero, *minimum, *maximum);
    emit changed();
}

// ---- Compressor, valve and the device's switches ----

void SetupLogic::compressorOn() { send(bytes2(0x67, static_cast<uint8_t>(m_speed))); }
void SetupLogic::compressorOff() { send(bytes2(0x67, 0xFF)); }
void SetupLogic::valveOpen() { send(bytes2(0x68, 0xFF)); }
void SetupLogic::valveClose() { send(bytes2(0x68, 0x00)); }
void SetupLogic::streamOn() { send(QByteArray(1, '\x6C')); }
void SetupLogic::streamOff() { send(QByteArray(1, '\x6B')); }
void SetupLogic::unprotect() { send(QByteArray(1, '\x65')); }
void SetupLogic::protect() { send(QByteArray(1, '\x66')); }
void SetupLogic::feedWatchdog() { send(QByteArray(1, '\x82')); }
void SetupLogic::watchdog(bool on) { send(bytes2(0x7C, on ? 0x01 : 0x00)); }

void SetupLogic::setGain(int index)
{
    // Indices 0 to 7 are sent as they are; any other value, -1 included, sends 0xFF.
    send(bytes2(0x83, index >= 0 && index <= 7 ? static_cast<uint8_t>(index) : 0xFF));
}

void SetupLogic::sendInformationRaw()
{
    // Characters outside Latin-1 become '?' in the bytes that are sent.
    send(m_fields.information.toLatin1());
}

void SetupLogic::pumpStep()
{
    // Restarting the off timer lets repeated presses extend the pulse, so the compressor stops 100
    // ms after the last press.
    m_pumpOffTimer.stop();
    compressorOn();
    m_pumpOffTimer.start();
}

void SetupLogic::toggleCycles()
{
    // Stopping sends compressor off and then valve open, paced like the cycles' own commands.
    if (m_cycles.running()) {
        m_cycles.stop();
        sendPaced(0x67, 0xFF);
        after(2 * kPacedGapMs, [this] { sendPaced(0x68, 0xFF); });
        emit changed();
        return;
    }
    // Count, minimum and maximum must be whole numbers, checked in that order; the cycles then
    // start with the compressor on and the valve closed.
    const auto toDo = wholeNumber(m_fields.cyclesToDo);
    const auto minimum = toDo ? wholeNumber(m_fields.cycleMin) : std::nullopt;
    const auto maximum = minimum ? wholeNumber(m_fields.cycleMax) : std::nullopt;
    if (!maximum)
        return;
    m_cycles.start(*toDo, *minimum, *maximum);
    sendPaced(0x67, static_cast<uint8_t>(m_speed));
    after(2 * kPacedGapMs, [this] { sendPaced(0x68, 0x00); });
    emit changed();
}

// ---- Checks ----

void SetupLogic::checkFillTime()
{
    // The clock starts before the valve closes and the compressor runs; onReading ends the check
    // once the pressure exceeds 299.
    m_fillClock.start();
    m_fillRunning = true;
    m_checkResult = translate("Wait");
    valveClose();
    compressorOn();
    emit changed();
}

void SetupLogic::checkLeak()
{
    // The current pressure is the start; the result appears when the leak timer fires after
    // leakCheckMs.
    m_leakStart = m_pressure;
    m_checkResult = translate("Wait");
    m_leakTimer.start(m_context.leakCheckMs);
    emit changed();
}

void SetupLogic::checkScale()
{
    // Without a last-live-scale provider, the window's own scale is shown, rounded.
    const double scale = m_context.lastLiveScale ? m_context.lastLiveScale() : m_scale;
    m_checkResult = QString::number(std::lround(scale));
    emit changed();
}

// ---- Closing ----

void SetupLogic::close()
{
    // Delayed steps are dropped and every timer but the display timer stops here; finish stops
    // that one. The cycles end without sending commands.
    cancelPending();
    m_counterTimer.stop();
    m_leakTimer.stop();
    m_pumpOffTimer.stop();
    m_readBackTimer.stop();
    m_cycles.stop();
    m_fillRunning = false;
    // finish releases the collectors and the port, marks the state closed and emits closed last.
    auto finish = [this] {
        m_wd.setEnabled(false);
        m_wd2.setEnabled(false);
        m_input.clear();
        if (m_port) {
            disconnect(m_port, nullptr, this, nullptr);
            m_port->close();
        }
        m_displayTimer.stop();
        m_state = State::Closed;
        m_started = false;
        emit changed();
        emit closed();
    };
    // Without an open port there is nothing to tell the device, so closing completes at once.
    if (!m_port || !m_port->isOpen()) {
        finish();
        return;
    }
    // The block command is repeated 10 ms later before the port closes; that step is scheduled
    // after cancelPending, so it still runs.
    send(QByteArray(1, '\x79'));
    send(block_command(0x00));
    after(10, [this, finish] {
        send(block_command(0x00));
        finish();
    });
}

} // namespace tv
