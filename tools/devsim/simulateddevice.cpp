/*
 * Simulates the blood-pressure device on a ByteStream, speaking either the classic or the
 * calibrated protocol. Incoming bytes and timer ticks both feed a CommandParser, and its commands
 * go to handleClassic or handleCalibrated. These drive the cuff of the current SignalGenerator,
 * the calibration record and, for memory blocks, a MemoryBlockHandler on shared or owned
 * DeviceMemory. onTick paces sample production against the wall clock scaled by timeScale and
 * appends outgoing packets to m_outBatch, which is written once per tick. Bytes and ticks have no
 * effect until beginSession. Each measurement gets a freshly seeded generator and emits
 * measurementFinished with the true values if it sent any samples.
 */
#include "devsim/simulateddevice.h"

#include "devsim/blockframe.h"

#include <algorithm>
#include <cmath>

namespace tv::devsim {

namespace {

// sendReady queues this single byte, and handleClassic treats any command that follows as its
// answer.
constexpr std::uint8_t ReadyByte = 0xAA;
// The rate byte the calibrated device pumps with after 0x78 until told otherwise.
constexpr std::uint8_t DefaultPumpRate = 20;
// The zero of the sensor is taken from the first half second after start, so the motor
// starts only then.
constexpr double PumpSpinUpSeconds = 0.6;
// An unanswered ready byte is repeated after 0.3 s, well inside the workstation's 2.7 s limit.
constexpr double ClassicReadyRepeatMs = 300.0;
// With the watchdog on, 200 samples (2 s of simulated time) without a 0x82 or 0x7C make
// produceSample release the cuff.
constexpr int WatchdogSamples = 200;

// Pads with spaces or truncates, so the calibration texts always have their exact reply length;
// for example, 'AB' at 6 becomes 'AB    '.
QByteArray fixedLength(const QByteArray& text, int length)
{
    QByteArray out = text.left(length);
    while (out.size() < length)
        out.append(' ');
    return out;
}

// Reverses the byte order; used for the texts of a calibration write.
QByteArray reversed(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[bytes.size() - 1 - i] = bytes[i];
    return out;
}

} // namespace

// Uses the caller's memory when one is given and otherwise owns one. The block handler keeps a
// reference, so it is built only after m_memory is final.
SimulatedDevice::SimulatedDevice(ByteStream* stream, DeviceOptions options, DeviceMemory* memory, QObject* parent)
    : QObject(parent)
    , m_stream(stream)
    , m_options(std::move(options))
    , m_memory(memory)
    , m_parser(m_options.protocol == Protocol::Classic ? CommandParser::Dialect::Classic
                                                       : CommandParser::Dialect::Calibrated)
    , m_noise(m_options.seed ^ 0x9a7ba9eULL)
{
    if (!m_memory) {
        m_ownMemory = std::make_unique<DeviceMemory>();
        m_memory = m_ownMemory.get();
    }
    m_blocks = std::make_unique<MemoryBlockHandler>(*m_memory);

    m_calibration.amplification = m_options.amplification;
    // The sensor scale is stored in hundredths, so 9477.0 counts per mmHg becomes 947700.
    m_calibration.scale100 = static_cast<std::int32_t>(std::lround(m_options.sensor.scale * 100.0));
    m_calibration.zeroOffset = m_options.sensor.zeroOffset;
    m_calibration.serialNumber = fixedLength(m_options.serialNumber, 6);
    m_calibration.informationText = fixedLength(m_options.informationText, 50);

    m_signal = std::make_unique<SignalGenerator>(m_options.scenario, m_options.trueSbp(), m_options.trueDbp(),
                                                 m_options.trueHr(), m_options.sensor, m_options.seed);

    if (m_stream)
        connect(m_stream, &ByteStream::bytesArrived, this, &SimulatedDevice::onBytes);
    const double scale = std::max(m_options.timeScale, 0.01);
    m_tick.setTimerType(Qt::PreciseTimer);
    // One tick per 10 ms sample of simulated time: timeScale 2 gives 5 ms and timeScale 0.5 gives
    // 20 ms. timeScale is floored at 0.01 and the interval at 1 ms.
    m_tick.setInterval(std::max(1, static_cast<int>(std::lround(10.0 / scale))));
    connect(&m_tick, &QTimer::timeout, this, &SimulatedDevice::onTick);
    m_clock.start();
}

SimulatedDevice::~SimulatedDevice() = default;

double SimulatedDevice::cuffPressure() const
{
    return m_signal->cuff().pressure();
}

void SimulatedDevice::beginSession()
{
    // Each new session starts protected, idle and not silent, with the cuff released. Pacing
    // restarts from now, so no backlog of samples is due.
    m_inSession = true;
    m_parser.reset();
    m_mode = Mode::Idle;
    m_streaming = false;
    m_silent = false;
    m_protected = true;
    m_watchdogOn = false;
    m_readyOutstanding = false;
    m_readySentMs = 0;
    m_outBatch.clear();
    release();
    m_samplesDone = 0;
    m_pacingStartMs = nowMs();
    m_tick.start();
}

void SimulatedDevice::endSession()
{
    // The truth of a measurement cut short is emitted before the cuff is let down and the timer
    // stops.
    finishMeasurement();
    release();
    m_inSession = false;
    m_streaming = false;
    m_mode = Mode::Idle;
    m_tick.stop();
}

void SimulatedDevice::onBytes(const QByteArray& bytes)
{
    // A device gone silent after link-lost ignores everything until the next session.
    if (!m_inSession || m_silent)
        return;
    for (const DeviceCommand& cmd : m_parser.feed(bytes, nowMs()))
        handle(cmd);
}

void SimulatedDevice::onTick()
{
    if (!m_inSession)
        return;
    // Commands that the parser produces from the passing of time alone are handled before any
    // samples are made.
    for (const DeviceCommand& cmd : m_parser.poll(nowMs()))
        handle(cmd);

    // At timeScale 1, 25 samples are due 250 ms after the pacing start, less those already made;
    // at timeScale 2 it is 50.
    const double elapsedSamples = (nowMs() - m_pacingStartMs) * m_options.timeScale / 10.0;
    qint64 due = static_cast<qint64>(elapsedSamples) - m_samplesDone;
    // After a stall (a debugger, a loaded machine) catch up at most one second at once.
    if (due > 100) {
        // Moving the pacing start forward drops the excess. With 350 due at timeScale 1, the start
        // moves 2500 ms and only 100 samples are made.
        m_pacingStartMs += static_cast<qint64>((due - 100) * 10.0 / m_options.timeScale);
        due = 100;
    }
    // While a classic measurement runs, samples follow the ready/answer exchange instead of the
    // clock. Otherwise samples are made as they fall due. After new samples, the classic device
    // also queues a ready byte unless one is still unanswered within the repeat time.
    if (m_options.protocol == Protocol::Classic && m_mode == Mode::Measuring) {
        if (m_readyOutstanding && nowMs() - m_readySentMs > readyRepeatMs())
            sendReady();
        else
            classicStep();
    } else {
        for (qint64 i = 0; i < due; ++i)
            produceSample();
        if (m_options.protocol == Protocol::Classic && due > 0
            && (!m_readyOutstanding || nowMs() - m_readySentMs > readyRepeatMs()))
            sendReady();
    }
    // All bytes produced during one tick leave in a single write.
    if (!m_outBatch.isEmpty()) {
        sendNow(m_outBatch);
        m_outBatch.clear();
    }
}

void SimulatedDevice::classicStep()
{
    // One sample per ready byte and answer: while measuring, the classic device's clock
    // waits for the workstation, so every packet it asks for is the next sample even when
    // the simulation runs faster than the exchanges can.
    const double elapsedSamples = (nowMs() - m_pacingStartMs) * m_options.timeScale / 10.0;
    // No new sample is made while the last ready byte is unanswered; otherwise at most one is made
    // per call, once a full sample period has passed.
    if (!m_readyOutstanding && elapsedSamples - static_cast<double>(m_samplesDone) >= 1.0) {
        produceSample();
        sendReady();
    }
    // Resets the pacing start to match the samples made, so time spent waiting for answers builds
    // no backlog. For example, 500 samples at timeScale 1 put the start 5000 ms before now.
    m_pacingStartMs = nowMs() - static_cast<qint64>(m_samplesDone * 10.0 / m_options.timeScale);
}

void SimulatedDevice::sendReady()
{
    if (m_silent)
        return;
    // The byte is queued rather than written; it goes out at the end of the tick or behind a 0x50
    // answer.
    m_outBatch.append(static_cast<char>(ReadyByte));
    m_readyOutstanding = true;
    m_readySentMs = nowMs();
}

qint64 SimulatedDevice::readyRepeatMs() const
{
    // The repeat time is 300 ms of simulated time, so at timeScale 3 the repeat comes after 100 ms
    // of wall time.
    return static_cast<qint64>(ClassicReadyRepeatMs / std::max(m_options.timeScale, 0.01));
}

QByteArray SimulatedDevice::garbage()
{
    QByteArray g;
    // Draws one to three random bytes from a generator separate from the signal's, so injections
    // leave the simulated patient unchanged.
    const int n = 1 + static_cast<int>(m_noise.uniform() * 3);
    for (int i = 0; i < n; ++i)
        g.append(static_cast<char>(m_noise.next() & 0xFF));
    return g;
}

void SimulatedDevice::produceSample()
{
    m_last = m_signal->next();
    ++m_samplesDone;
    // The peak cuff pressure and the safety checks apply only while measuring.
    if (m_mode == Mode::Measuring) {
        m_maxCuff = std::max(m_maxCuff, m_last.cuffPressure);
        guardCuff();
    }

    if (m_watchdogOn && m_samplesDone - m_watchdogFedSample > WatchdogSamples) {
        // Nobody fed the watchdog: the device makes the cuff safe on its own.
        release();
        // The count restarts here, so an unfed watchdog releases again every 200 samples rather
        // than on every sample.
        m_watchdogFedSample = m_samplesDone;
    }
    if (m_silent)
        return;

    if (m_options.protocol == Protocol::Classic)
        return; // the classic device sends a sample only when asked (0x50)
    if (!m_streaming)
        return;
    const Scenario& sc = m_options.scenario;
    // Once the scenario's sample count is reached the link stays dead: m_silent stops replies,
    // reads and further packets until beginSession.
    if (sc.linkLostAfterSamples > 0 && m_samplesSinceStart >= sc.linkLostAfterSamples) {
        m_silent = true;
        return;
    }
    // Garbage goes before the packet at each multiple of garbageEverySamples and never before the
    // first one; with 250, it precedes the packets with index 250, 500 and so on.
    if (sc.garbageEverySamples > 0 && m_samplesSinceStart > 0 && m_samplesSinceStart % sc.garbageEverySamples == 0)
        m_outBatch.append(garbage());
    m_outBatch.append(SignalGenerator::calibratedPacket(m_last.reading));
    ++m_samplesSinceStart;
    if (m_mode == Mode::Measuring)
        ++m_samplesInMeasurement;
}

void SimulatedDevice::guardCuff()
{
    ++m_inflationSamples;
    SelfRelease why = SelfRelease::None;
    // Over-pressure is checked first. The inflation limit counts samples at 100 per second, so 120
    // s allows 12000 samples.
    if (m_last.cuffPressure >= m_options.overPressureLimit)
        why = SelfRelease::OverPressure;
    else if (m_inflationSamples > m_options.longestInflationSeconds * 100)
        why = SelfRelease::LongestInflation;
    if (why == SelfRelease::None)
        return;
    // The reason stays recorded. finishMeasurement then moves to Releasing, where 0x67 rate
    // commands no longer pump.
    m_selfRelease = why;
    release();
    finishMeasurement();
}

void SimulatedDevice::handle(const DeviceCommand& cmd)
{
    if (m_options.protocol == Protocol::Classic)
        handleClassic(cmd);
    else
        handleCalibrated(cmd);
}

void SimulatedDevice::handleClassic(const DeviceCommand& cmd)
{
    // Any answer to the ready byte lets the next one go out at the next sample.
    m_readyOutstanding = false;
    // Maps the set rate to the pump's rate byte as 50 minus the rate, floored at 0: 20 gives 30
    // and 255 gives 0.
    auto classicPumpRate = [this] {
        return static_cast<std::uint8_t>(m_classicRate >= 50 ? 0 : 50 - m_classicRate);
    };
    switch (cmd.code) {
    case 0x50: {
        const Scenario& sc = m_options.scenario;
        // Each requested packet follows the same link-lost and garbage rules as produceSample.
        if (sc.linkLostAfterSamples > 0 && m_samplesSinceStart >= sc.linkLostAfterSamples) {
            m_silent = true;
            return;
        }
        QByteArray out;
        if (sc.garbageEverySamples > 0 && m_samplesSinceStart > 0 && m_samplesSinceStart % sc.garbageEverySamples == 0)
            out.append(garbage());
        out.append(SignalGenerator::classicPacket(m_last.classicPressure, m_last.classicOscillation));
        ++m_samplesSinceStart;
        // The packet carries the last sample. classicStep may then make the next one and queue its
        // ready byte, which is appended after this packet.
        if (m_mode == Mode::Measuring) {
            ++m_samplesInMeasurement;
            // The next sample may already be due: a fast run is not held to the timer.
            classicStep();
            out.append(m_outBatch);
            m_outBatch.clear();
        }
        sendNow(out);
        return;
    }
    case 0x21: // compressor on
        // Only an idle, empty cuff that is not pumping starts a new measurement; a 0x21 during
        // inflation only changes the rate.
        if (m_mode != Mode::Measuring && m_signal->cuff().pressure() < 5.0 && !m_signal->cuff().pumping())
            startMeasurement(false);
        m_signal->cuff().setPumpRate(classicPumpRate());
        return;
    case 0x20: // compressor off: the end of a measurement
        m_signal->cuff().pumpOff();
        finishMeasurement();
        return;
    // 0x30 sets the valve to 0xFF, the setting release() uses; 0x31 sets it to 0x00, the setting a
    // calibrated start uses.
    case 0x30:
        m_signal->cuff().setValve(0xFF);
        return;
    case 0x31:
        m_signal->cuff().setValve(0x00);
        return;
    case 0x22:
        // Parameter 3 is the compression rate; 255 asks for the fastest pumping.
        if (cmd.argument == 3) {
            m_classicRate = cmd.argument2;
            if (m_signal->cuff().pumping())
                m_signal->cuff().setPumpRate(classicPumpRate());
        }
        return;
    default: // 0x10, 0x11 (ordinary / venous mode) and anything unknown change nothing here
        return;
    }
}

void SimulatedDevice::handleCalibrated(const DeviceCommand& cmd)
{
    using Kind = DeviceCommand::Kind;
    switch (cmd.kind) {
    case Kind::BadBlock:
    case Kind::BadWrite:
        return; // a real device ignores a damaged frame; the workstation repeats or times out
    case Kind::CalibrationWrite:
    case Kind::CompensationWrite:
        handleWrite(cmd);
        return;
    case Kind::Block: {
        // The framed replies go out first, then any raw stream, each through the reply delay.
        const BlockOutcome outcome = m_blocks->handle(cmd.payload);
        for (const QByteArray& r : outcome.replies)
            reply(r);
        if (!outcome.stream.isEmpty())
            reply(outcome.stream);
        // The all-zero block ends all work: the cuff is let down, streaming stops and the device
        // returns to idle.
        if (outcome.endOfWork) {
            finishMeasurement();
            release();
            m_streaming = false;
            m_mode = Mode::Idle;
        }
        return;
    }
    case Kind::WithArgument:
        switch (cmd.code) {
        case 0x6D:
            reply(QByteArray(1, static_cast<char>(m_options.statusByte)));
            return;
        case 0x67:
            // A cuff the device has let down on its own is not pumped up again by a rate.
            if (m_mode != Mode::Releasing)
                m_signal->cuff().setPumpRate(cmd.argument);
            return;
        case 0x68:
            m_signal->cuff().setValve(cmd.argument);
            return;
        case 0x7C:
            // Turning the watchdog on or off also feeds it, so counting starts from this command.
            m_watchdogOn = cmd.argument != 0;
            m_watchdogFedSample = m_samplesDone;
            return;
        case 0x83:
            // Gains 0 to 7 are stored as given and 0xFF as -1; any other value leaves the gain
            // unchanged.
            if (cmd.argument <= 7)
                m_calibration.gainIndex = cmd.argument;
            else if (cmd.argument == 0xFF)
                m_calibration.gainIndex = -1;
            return;
        default:
            return;
        }
    case Kind::Single:
        break;
    }

    switch (cmd.code) {
    case 0x65:
        m_protected = false;
        return;
    case 0x66:
        m_protected = true;
        return;
    case 0x6F:
        // Sends three big-endian 32-bit words: the amplification, the scale in hundredths and the
        // zero offset.
        reply(BlockFrame::be32(m_calibration.amplification) + BlockFrame::be32(m_calibration.scale100)
              + BlockFrame::be32(m_calibration.zeroOffset));
        return;
    case 0x71:
        reply(m_calibration.serialNumber);
        return;
    case 0x73:
        reply(m_calibration.informationText);
        return;
    case 0x6C:
        // Starting the stream restarts the link-lost and garbage counts; outside a measurement the
        // device enters Testing.
        m_streaming = true;
        m_samplesSinceStart = 0;
        if (m_mode != Mode::Measuring)
            m_mode = Mode::Testing;
        return;
    case 0x6B:
        m_streaming = false;
        return;
    case 0x78:
        // Unlike the classic 0x21, 0x78 always restarts the measurement and turns streaming on.
        startMeasurement(true);
        m_streaming = true;
        return;
    case 0x79:
        // The measurement is finished before the cuff is let down, so the truth reports the run
        // just stopped.
        finishMeasurement();
        release();
        return;
    case 0x82:
        m_watchdogFedSample = m_samplesDone;
        return;
    default:
        return;
    }
}

void SimulatedDevice::handleWrite(const DeviceCommand& cmd)
{
    // Writes are refused while the device is protected (0x66, and at every new connection);
    // the set-up tool unprotects with 0x65 first.
    if (m_protected)
        return;
    const QByteArray& p = cmd.payload;
    // A calibration write must be 68 bytes: three little-endian words, 6 serial-number bytes and
    // 50 information bytes. Writes of any other size are dropped.
    if (cmd.kind == DeviceCommand::Kind::CalibrationWrite && p.size() == 68) {
        m_calibration.zeroOffset = BlockFrame::le32(p, 0);
        m_calibration.scale100 = BlockFrame::le32(p, 4);
        m_calibration.amplification = BlockFrame::le32(p, 8);
        // Both texts travel last character first.
        m_calibration.serialNumber = reversed(p.mid(12, 6));
        m_calibration.informationText = reversed(p.mid(18, 50));
        emit calibrationWritten();
    } else if (cmd.kind == DeviceCommand::Kind::CompensationWrite && p.size() == 16) {
        // A compensation write holds four little-endian words in 16 bytes.
        for (int i = 0; i < 4; ++i)
            m_calibration.compensation[i] = BlockFrame::le32(p, 4 * i);
    }
}

void SimulatedDevice::startMeasurement(bool calibratedStart)
{
    // A running measurement is finished first, so its truth is emitted before the generator is
    // replaced.
    finishMeasurement();
    ++m_measurementIndex;
    // A calibrated start sets the valve to 0x00. A classic start keeps the valve setting that 0x30
    // or 0x31 gave the old cuff.
    const std::uint8_t valve = calibratedStart ? 0x00 : m_signal->cuff().valve();
    // Each measurement's seed comes from the options' seed and the measurement index, so
    // successive runs differ but repeat for the same seed.
    const std::uint64_t seed = m_options.seed * 1000003ULL + static_cast<std::uint64_t>(m_measurementIndex);
    m_signal = std::make_unique<SignalGenerator>(m_options.scenario, m_options.trueSbp(), m_options.trueDbp(),
                                                 m_options.trueHr(), m_options.sensor, seed);
    m_signal->cuff().setValve(valve);
    if (calibratedStart) {
        m_signal->cuff().delayPump(PumpSpinUpSeconds);
        m_signal->cuff().setPumpRate(DefaultPumpRate);
    }
    m_mode = Mode::Measuring;
    m_inflationSamples = 0;
    m_selfRelease = SelfRelease::None;
    m_samplesInMeasurement = 0;
    m_samplesSinceStart = 0;
    m_maxCuff = 0.0;
}

void SimulatedDevice::finishMeasurement()
{
    // Only Measuring moves to Releasing, so repeated calls emit at most once. A measurement that
    // sent no samples still moves to Releasing but emits nothing.
    if (m_mode != Mode::Measuring)
        return;
    m_mode = Mode::Releasing;
    if (m_samplesInMeasurement == 0)
        return;
    MeasurementTruth t;
    t.scenario = m_options.scenario.name;
    t.protocol = m_options.protocol;
    t.sbp = m_options.trueSbp();
    t.dbp = m_options.trueDbp();
    t.map = m_signal->trueMap();
    t.hr = m_options.trueHr();
    t.samples = m_samplesInMeasurement;
    t.beats = m_signal->beatCount();
    t.maxCuffPressure = m_maxCuff;
    t.seed = m_options.seed;
    t.index = m_measurementIndex;
    emit measurementFinished(t);
}

void SimulatedDevice::release()
{
    m_signal->cuff().pumpOff();
    m_signal->cuff().setValve(0xFF);
}

void SimulatedDevice::reply(const QByteArray& bytes)
{
    if (m_silent)
        return;
    const int delay = m_options.scenario.replyDelayMs;
    if (delay <= 0) {
        sendNow(bytes);
        return;
    }
    // The delay is in simulated time, so 400 ms at timeScale 2 waits 200 ms of wall time.
    const int scaled = std::max(1, static_cast<int>(std::lround(delay / std::max(m_options.timeScale, 0.01))));
    QTimer::singleShot(scaled, this, [this, bytes] {
        // A delayed reply is dropped if the session has ended or the link has died meanwhile.
        if (m_inSession && !m_silent)
            sendNow(bytes);
    });
}

void SimulatedDevice::sendNow(const QByteArray& bytes)
{
    // Bytes are dropped when there is no stream or it is not open.
    if (m_stream && m_stream->isOpen())
        m_stream->write(bytes);
}

} // namespace tv::devsim
