/*
 * Drives one cuff measurement over a LiveLink: open() builds the link and wires its signals, the
 * device reports itself initialised, and start() sends the protocol's start sequence on timers.
 * Each sample then passes through afterSample, which records it, applies the stop-pressure, venous
 * and auto-regulation rules and emits sampleProcessed; classic samples arrive as ready pairs,
 * while calibrated readings first go through zero finding and the signal path. Every stop path
 * goes through finish, which closes the link; the link's closed signal, or finish itself when
 * replaying or unlinked, reaches endOfMeasurement. That step fills LiveMeasurement, settles the
 * result code and writes the service files. Replay feeds a .rec file's readings into the same
 * calibrated step from a timer.
 */
#include "device/measurementsession.h"

#include "core/optiondata.h"
#include "device/repeatinterval.h"
#include "device/servicefiles.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

// Set by any session's safety rule and read or cleared only through the static cuffFaultSeen and
// clearCuffFault, so it outlives the session that set it.
bool g_cuffFault = false;

// Each int is truncated to one char, so {0x67, 0x00} gives a two-byte array.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The calibrated device stops the pump on 0x79; sent twice in case one is lost.
const QByteArray kStopCompression = bytesOf({0x79, 0x79});

} // namespace

// Flags become bools by comparison: slowmachine must be exactly 1, while VP and autopulse count as
// on when non-zero. The testing, monitoring, filtering and file-writing flags keep their defaults
// here.
MeasurementSettings MeasurementSettings::fromOptions(const TOptionData& o, int ageYears)
{
    MeasurementSettings s;
    s.devtype = o.devtype;
    s.stopPressure = o.autobrv;
    s.autoMode = o.autobr;
    s.rate = o.Rate;
    s.porog_k = o.porog_k;
    s.MinAnPress = o.MinAnPress;
    s.minpulse = o.minpulse;
    s.maxpulse = o.maxpulse;
    s.slowMachine = o.slowmachine == 1;
    // This maximum bounds every later rate clamp in the session and is the base of the calibrated
    // rate byte in sendRate.
    s.maximumRate = o.m_device == 1 ? 120 : 50;
    s.venous = o.VP != 0;
    s.autoRegulation = o.autopulse != 0;
    s.ageYears = ageYears;
    s.dataFolder = o.programFolder;
    return s;
}

// The auto-stop rule is given whether the age is unknown or zero (ageYears <= 0), and the
// regulator the pulse bounds and the maximum rate.
MeasurementSession::MeasurementSession(ByteStream* stream, MeasurementSettings settings, RepeatInterval& repeat,
                                       QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_repeat(repeat)
    , m_stream(stream)
    , m_autoStop(m_settings.ageYears <= 0)
    , m_regulator(m_settings.minpulse, m_settings.maxpulse, m_settings.maximumRate)
{
    // Opening: the arrays are allocated and zeroed once, so no sample allocates.
    m_pairs.assign(kPairCapacity, SamplePair{});
    m_readings.assign(kReadingCapacity, 0);
    // The per-sample pressure and oscillation arrays hold 65536 entries; afterSample drops samples
    // past that instead of growing them.
    m_samplePress.assign(65536, 0);
    m_sampleOsc.assign(65536, 0);
    // A slow machine lengthens the start delay from 200 to 1000 ms, the measurement tick from 200
    // to 600 ms and the zero delay from 100 to 600 ms.
    if (m_settings.slowMachine) {
        m_startDelayMs = 1000;
        m_measureMs = 600;
        m_zeroMs = 600;
    }
    m_stopPressure = m_settings.stopPressure;
    // A stop pressure of 0 in the settings also means Auto; Auto keeps 300 as its ceiling and lets
    // m_autoStop decide the stop.
    m_autoMode = m_settings.autoMode || m_settings.stopPressure == 0;
    if (m_autoMode)
        m_stopPressure = 300;
    // For example, a stored rate of 0 becomes 1, and 200 with a maximum of 50 becomes 50.
    m_rate = std::clamp(m_settings.rate, 1, m_settings.maximumRate);
    // The device reads 48 as a command of its own, also when it comes from the settings.
    if (m_rate == 48)
        m_rate = 49;
    // Automatic regulation overrides the chosen rate with the same start value of 5 that
    // setAutoRegulation uses.
    if (m_settings.autoRegulation)
        m_rate = 5;
    m_out.rate = m_rate;
    m_measureTimer.setInterval(m_measureMs);
    connect(&m_measureTimer, &QTimer::timeout, this, &MeasurementSession::onMeasurementTimer);
    // Each tick feeds the next stored reading; after the last one the replay ends with result 0
    // directly, since there is no link whose close would report it.
    connect(&m_replayTimer, &QTimer::timeout, this, [this] {
        if (m_replayPos >= m_replayReadings.size()) {
            m_replayTimer.stop();
            m_running = false;
            endOfMeasurement(0);
            return;
        }
        processCalibratedReading(m_replayReadings[m_replayPos++]);
    });
}

MeasurementSession::~MeasurementSession() = default;

// False before open() and while the link has not yet identified its protocol.
bool MeasurementSession::calibrated() const
{
    return m_link && m_link->protocol() == LinkProtocol::Calibrated;
}

// The link is connected before it is opened so no early signal is missed. On failure the session
// is marked finished with result 2, so start() refuses afterwards.
bool MeasurementSession::open()
{
    LiveLink::Options options;
    options.devtype = m_settings.devtype;
    options.testing = m_settings.testing;
    m_link = std::make_unique<LiveLink>(m_stream.data(), options);
    connectLink();
    if (!m_link->open()) {
        m_out.result = 2;
        m_finished = true;
        return false;
    }
    return true;
}

void MeasurementSession::connectLink()
{
    LiveLink* l = m_link.get();
    connect(l, &LiveLink::firstByteReceived, this, [this] {
        m_out.protocol = m_link->protocol();
        emit protocolDetected(m_out.protocol);
    });
    connect(l, &LiveLink::calibrationReceived, this, &MeasurementSession::onCalibration);
    connect(l, &LiveLink::identificationReceived, this, [this](const QString& t) { m_out.identification = t; });
    connect(l, &LiveLink::initialised, this, &MeasurementSession::onInitialised);
    // The link's loss code goes through unchanged as the measurement result.
    connect(l, &LiveLink::lost, this, [this](int code) { finish(code); });
    connect(l, &LiveLink::dataTimedOut, this, &MeasurementSession::onDataTimeout);
    connect(l, &LiveLink::calibratedReading, this, &MeasurementSession::onReading);
    connect(l, &LiveLink::classicSample, this, &MeasurementSession::onClassicSample);
    connect(l, &LiveLink::readyIdle, this, &MeasurementSession::onReadyIdle);
    connect(l, &LiveLink::wordSent, this, &MeasurementSession::onWordSent);
    // The normal end: finish asks the link to close, and the link's closed signal carries the code
    // here.
    connect(l, &LiveLink::closed, this, &MeasurementSession::endOfMeasurement);
}

void MeasurementSession::onCalibration()
{
    // Gain is 60 (monitoring) or 150 over the device scale, taken as absolute; with the default
    // scale 9477 and no monitoring it is about 0.0158.
    const CalibrationReply& c = m_link->calibration();
    m_out.scale = c.scale;
    m_out.zeroOffset = c.zeroOffset;
    m_out.amplification = c.amplification;
    m_out.gain = std::abs((m_settings.monitoring ? 60.0 : 150.0) / c.scale);
    m_path.setCalibration(c.scale, c.zeroOffset);
}

// Only the first initialisation counts. A classic device already seen ready receives the
// initialisation word, venous picking 0x4C and otherwise 0x4A.
void MeasurementSession::onInitialised()
{
    if (m_ready)
        return;
    m_ready = true;
    if (m_link->protocol() == LinkProtocol::Classic && m_link->readySeen()) {
        m_initWordPending = true;
        m_link->request(m_settings.venous ? 0x4C : 0x4A);
    }
    emit ready();
}

// Adds the repeat interval's rest check to start()'s own conditions; start() itself does not
// consult the repeat interval.
bool MeasurementSession::startAllowed() const
{
    return m_ready && !m_running && !m_finishing && !m_finished
        && m_repeat.startAllowed(QDateTime::currentDateTime());
}

// Runs at most once per session because m_startPressed stays set. In calibrated mode the zero
// finder starts from the device's zero offset and the ratio stays "2" until the path sees a big
// jump.
bool MeasurementSession::start()
{
    if (!m_ready || m_running || m_finishing || m_finished || m_startPressed)
        return false;
    const bool cal = calibrated();
    if (cal) {
        m_zero.begin(m_out.zeroOffset);
        m_path.restart();
        m_out.ratio = QStringLiteral("2");
    }
    m_out.startPressed = QDateTime::currentDateTime();
    m_autoStop.restart();
    m_regulator.restart();
    m_release.restart();
    m_running = true;
    m_startPressed = true;
    // 1 means no stop asked; the stop rules set 9, which onReadyIdle reads to end the classic
    // cycle.
    m_stopRequest = 1;
    m_n = 0;
    m_pairCount = 0;
    m_link->setMeasuring(true);

    // Classic sequence: after m_zeroMs the parameter word (the rate when venous, else 255), after
    // the start delay the pump word, and after another delay mode with close. Testing sends only
    // mode after twice the delay. Each timer checks m_running, so a stop before it fires sends
    // nothing.
    if (m_link->protocol() == LinkProtocol::Classic) {
        const int value = m_settings.venous ? m_rate : 255;
        QTimer::singleShot(m_zeroMs, this, [this, value] {
            if (m_running)
                m_link->request(classic_word::Parameter, value);
        });
        if (!m_settings.testing) {
            QTimer::singleShot(m_startDelayMs, this, [this] {
                if (!m_running)
                    return;
                m_link->request(classic_word::Pump);
                QTimer::singleShot(m_startDelayMs, this, [this] {
                    if (m_running)
                        m_link->request(classic_word::Mode | classic_word::Close);
                });
            });
        } else {
            QTimer::singleShot(2 * m_startDelayMs, this, [this] {
                if (m_running)
                    m_link->request(classic_word::Mode);
            });
        }
    } else if (cal) {
        // Calibrated mode: the link's data timeout is set to 20 ticks, and onDataTimeout decides
        // what a timeout means once the measurement has started.
        m_link->setDataTimeoutTicks(20);
        if (m_settings.testing) {
            m_link->send(bytesOf({0x6C}));
        } else {
            m_link->send(bytesOf({0x78}));
            if (m_settings.porog_k >= 1) {
                // Fastest pumping until the cuff reaches porog_k, then the chosen rate.
                QTimer::singleShot(2 * kTickMs, this, [this] {
                    if (m_running)
                        m_link->send(bytesOf({0x67, 0x00}));
                });
            }
        }
    }
    emit started();
    return true;
}

// While the zero finder is active, raw readings only feed it; afterwards its correction is
// subtracted. Live readings are ignored during a replay.
void MeasurementSession::onReading(int32_t raw)
{
    if (!m_running || m_replaying)
        return;
    if (m_zero.active()) {
        m_zero.add(raw);
        return;
    }
    processCalibratedReading(raw - m_zero.correction());
}

// The reading is stored at the path's sample index before it is processed, up to kReadingCapacity
// readings, so dcnt ends as the count of stored readings.
void MeasurementSession::processCalibratedReading(int32_t r)
{
    const int index = m_path.samples();
    if (index < kReadingCapacity) {
        m_readings[static_cast<std::size_t>(index)] = r;
        m_out.dcnt = index + 1;
    }
    m_path.process(r);
    if (m_path.bigJumpSeen())
        m_out.ratio = QStringLiteral("1");
    m_n = m_path.samples();
    m_h.P2 = m_path.pressure();
    m_h.O2 = m_path.oscillation();

    bool stop = false;
    if (!m_settings.testing && !m_replaying) {
        const int n = m_n;
        stop = safetyStop(CuffSafetyRule::kNominalRate);
        // Stops when pressure reaches the stop pressure minus 1 after more than 200 samples, or in
        // Auto when it is above 120 and above the rule's automatic stop pressure. With a stop
        // pressure of 160, sample 201 at 159 mmHg stops.
        if (!stop
            && ((m_h.P2 >= m_stopPressure - 1 && n > 200)
                || (m_autoMode && m_h.P2 >= 110 && m_h.P2 > m_autoStop.stopPressure() && m_h.P2 > 120
                    && n > 200))) {
            if (m_link)
                m_link->send(kStopCompression);
            // Cleared at once so readings that arrive before the link has closed are ignored by
            // onReading.
            m_running = false;
            stop = true;
        }
        if (!stop)
            stop = m_release.step(m_h.P2);
    }
    afterSample();
    if (stop)
        finish(0);
}

// A cuff fault sets both the program-wide flag and the output flag; the longest-inflation verdict
// stops without any flag.
bool MeasurementSession::safetyStop(int sampleRate)
{
    switch (CuffSafetyRule::check(m_n, m_h.P2, m_h.P1, sampleRate)) {
    case CuffSafetyRule::Verdict::CuffFault:
        g_cuffFault = true;
        m_out.cuffFault = true;
        return true;
    case CuffSafetyRule::Verdict::LongestInflation:
        return true;
    case CuffSafetyRule::Verdict::Continue:
        break;
    }
    return false;
}

// The classic path counts its own samples, and the spike filter applies only from sample 201
// onward.
void MeasurementSession::onClassicSample(int32_t pressure, int32_t oscillation)
{
    if (!m_running)
        return;
    m_h.P2 = pressure;
    m_h.O2 = oscillation;
    ++m_n;
    if (m_n > 200 && !m_settings.noFiltering)
        apply_classic_spike_filter(m_h);
    // The classic device keeps pumping until told to stop, so the workstation bounds the
    // inflation itself. The release is seen in the unfiltered pressure: the spike filter
    // would hold a fast fall at the last high value.
    bool stop = false;
    if (!m_settings.testing) {
        // Uses the sample rate measured by the measurement timer, which is 0 until the timer has
        // computed it.
        stop = safetyStop(m_out.sampleRate);
        if (!stop)
            stop = m_release.step(pressure);
    }
    afterSample();
    if (stop)
        finish(0);
}

// n is the 1-based sample count, so the current values are stored at index n - 1 before the
// history shift; the recorded pair then uses the shifted O0 and P0.
void MeasurementSession::afterSample()
{
    const int n = m_n;
    if (n - 1 < static_cast<int>(m_samplePress.size())) {
        m_samplePress[static_cast<std::size_t>(n - 1)] = m_h.P2;
        m_sampleOsc[static_cast<std::size_t>(n - 1)] = m_h.O2;
    }
    m_h.shift();
    // The first sample starts the measurement timer, except in a replay.
    if (!m_started) {
        m_started = true;
        if (!m_replaying)
            m_measureTimer.start();
    }
    const bool classic = m_link && m_link->protocol() == LinkProtocol::Classic;
    const bool linked = m_link && !m_replaying;

    // Up to kPairCapacity (15000) pairs are recorded, none in testing.
    if (!m_settings.testing && m_pairCount < kPairCapacity)
        m_pairs[static_cast<std::size_t>(m_pairCount++)] = make_sample_pair(m_h.O0, m_h.P0);

    // The compression rate is sent once, when pressure first reaches porog_k (default 14), and
    // only for non-venous measurements.
    if (linked && !m_compressionSet && !m_settings.venous && m_h.P2 >= m_settings.porog_k) {
        m_compressionSet = true;
        sendRate();
    }
    // Three one-shot steps, each at most once per session: below 3 mmHg parameter 1, between 0 and
    // the limit (102 or 92) the rate, above the limit 255.
    if (linked && classic && m_settings.venous) {
        const int limit = m_settings.venousHigh ? 102 : 92;
        if (m_h.P2 < 3 && !m_venousLow) {
            m_venousLow = true;
            m_link->request(classic_word::Parameter, 1);
        } else if (m_h.P2 > 0 && m_h.P2 < limit && !m_venousMid) {
            m_venousMid = true;
            m_link->request(classic_word::Parameter, m_rate);
        } else if (m_h.P2 > limit && !m_venousHigh) {
            m_venousHigh = true;
            m_link->request(classic_word::Parameter, 255);
        }
    }
    // In classic mode the stop word is repeated for every sample above the stop pressure; outside
    // testing the stop request becomes 9.
    if (m_h.P2 > m_stopPressure) {
        if (linked && classic)
            m_link->request(classic_word::Stop);
        if (!m_settings.testing && m_running)
            m_stopRequest = 9;
    }
    // The auto-stop rule is stepped on every sample even outside Auto, so its amplitudes are there
    // for endFlag at the end.
    const bool autoStop = m_autoStop.step(m_h.O0, m_h.P0, m_h.P2);
    if (m_autoMode ? autoStop : m_h.P0 > m_stopPressure)
        m_stopRequest = 9;
    if (linked && classic && m_autoMode && m_stopRequest == 9)
        m_link->request(classic_word::Stop);

    // A regulator result of 0 or less keeps the current rate; a positive one is requested from the
    // device.
    if (linked && classic && m_settings.autoRegulation) {
        const int rate = m_regulator.step(n - 1, m_h.P2, m_h.O1);
        if (rate > 0) {
            m_rate = std::min(rate, m_settings.maximumRate);
            m_out.rate = m_rate;
            m_link->request(classic_word::Parameter, rate);
        }
    }
    emit sampleProcessed(n, m_h.P1, m_h.O1);
}

// Calibrated mode sends 0x67 followed by maximum minus rate: rate 30 of 50 sends 20, rate 50 sends
// 0.
void MeasurementSession::sendRate()
{
    if (!m_link)
        return;
    if (m_link->protocol() == LinkProtocol::Classic)
        m_link->request(classic_word::Parameter, m_rate);
    else
        m_link->send(bytesOf({0x67, (m_settings.maximumRate - m_rate) & 0xFF}));
}

// Maps a control position to a rate: position 100 of width 200 with maximum 50 gives 25; 96 of 100
// gives 48, sent as 49; a width of 0 gives 1.
int MeasurementSession::rateFromPosition(double position, double width, int maximumRate)
{
    int rate = width > 0 ? static_cast<int>(std::nearbyint(position / width * maximumRate)) : 1;
    rate = std::clamp(rate, 1, maximumRate);
    // The device reads 48 as a command of its own.
    return rate == 48 ? 49 : rate;
}

void MeasurementSession::setRateFromPosition(double position, double width)
{
    setRate(rateFromPosition(position, width, m_settings.maximumRate));
}

// While running only the flag changes; afterSample reads it on every classic sample.
void MeasurementSession::setAutoRegulation(bool on)
{
    m_settings.autoRegulation = on;
    // The regulation starts slow and finds the rate from the pulse itself.
    if (on && !m_running)
        setRate(5);
}

// Classic mode sends the rate only once pressure has reached MinAnPress - 1; otherwise it is only
// kept in m_rate, which sendRate uses later.
void MeasurementSession::setRate(int rate)
{
    rate = std::clamp(rate, 1, m_settings.maximumRate);
    if (rate == 48)
        rate = 49;
    m_rate = rate;
    m_out.rate = rate;
    if (!m_running || !m_link)
        return;
    if (m_link->protocol() == LinkProtocol::Classic) {
        if (m_h.P2 >= m_settings.MinAnPress - 1)
            m_link->request(classic_word::Parameter, m_rate);
    } else {
        sendRate();
    }
}

// Each idle report from the classic device either asks for the next sample or, once running has
// ended, closes the valve with a stop. A non-zero result or stop request 9 ends running here; in
// testing nothing is sent after that.
void MeasurementSession::onReadyIdle()
{
    if (!m_startPressed || m_finishing)
        return;
    if (m_running && (m_out.result != 0 || (!m_settings.testing && m_stopRequest == 9)))
        m_running = false;
    if (!m_running && !m_settings.testing)
        m_link->request(classic_word::Valve | classic_word::Stop);
    else if (m_running)
        m_link->requestSample();
}

void MeasurementSession::onWordSent(uint16_t bits)
{
    // The initialisation word carries the stop bit too (the device starts idle); only a stop
    // asked for during the measurement ends it.
    if (m_initWordPending) {
        m_initWordPending = false;
        return;
    }
    // Outside testing, any stop word sent after Start ends the measurement with result 0.
    if ((bits & classic_word::Stop) && m_startPressed && !m_settings.testing)
        finish(0);
}

// A calibrated timeout after Start ends with result 1 only at 270 mmHg or below; at 280 it ends
// with 0, as a normal end.
void MeasurementSession::onDataTimeout()
{
    if (calibrated() && m_startPressed)
        finish(m_h.P2 <= 270 ? 1 : 0);
    else
        finish(1);
}

// The sample rate counts samples since the link's first packet; speed is P1 over elapsed seconds
// rounded to 0.1, so 150 mmHg after 12 s gives 12.5.
void MeasurementSession::onMeasurementTimer()
{
    if (!m_running || !m_started)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const double elapsed = m_out.startPressed.msecsTo(now) / 1000.0;
    const QDateTime first = m_link ? m_link->firstPacketTime() : QDateTime();
    if (first.isValid()) {
        const double sinceFirst = first.msecsTo(now) / 1000.0;
        if (sinceFirst > 0)
            m_out.sampleRate = static_cast<int>(std::nearbyint(m_n / sinceFirst));
    }
    const double speed = elapsed > 0 ? std::nearbyint(m_h.P1 / elapsed * 10) / 10 : 0.0;
    emit timerTick(static_cast<int>(elapsed), m_out.sampleRate, speed);
}

void MeasurementSession::stop()
{
    finish(0);
}

void MeasurementSession::back()
{
    finish(10);
}

// The guard lets the first code win; later stops are ignored while the link closes.
void MeasurementSession::finish(int code)
{
    if (m_finishing || m_finished)
        return;
    m_finishing = true;
    m_running = false;
    m_measureTimer.stop();
    m_replayTimer.stop();
    if (m_link && !m_replaying)
        m_link->close(code);
    else
        endOfMeasurement(code);
}

// The final sample rate spans the first packet to now; a replay reports a fixed 100.
void MeasurementSession::endOfMeasurement(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_finishing = true;
    m_running = false;
    m_measureTimer.stop();
    const QDateTime now = QDateTime::currentDateTime();
    if (m_link && !m_replaying) {
        m_out.timeStart = m_link->firstPacketTime();
        m_out.timeEnd = m_link->lastPacketTime();
        if (m_out.timeStart.isValid()) {
            const double seconds = m_out.timeStart.msecsTo(now) / 1000.0;
            if (seconds > 0)
                m_out.sampleRate = static_cast<int>(std::nearbyint(m_n / seconds));
        }
    } else if (m_replaying) {
        m_out.sampleRate = 100;
    }
    m_out.pairs.assign(m_pairs.begin(), m_pairs.begin() + m_pairCount);
    // Readings 0..dcnt: the stored text holds dcnt + 1 values, and the slot after the last
    // reading is 0 as in the zeroed array.
    m_out.readings.assign(m_readings.begin(), m_readings.begin() + std::min(m_out.dcnt + 1, kReadingCapacity));

    const int n = m_n;
    // With at least 1000 samples and a result other than 1 or 2, the measurement is accepted and
    // the repeat interval learns its end. With 11 to 999 samples the result becomes 12 unless it
    // is Back (10), so 500 samples stopped give 12 and 500 with Back give 10. Below 11 samples,
    // only a result of 0 after Start becomes 12.
    if (n >= 11 && result != 1 && result != 2) {
        if (n >= kMinimumSamples) {
            m_out.measuredAt = now;
            m_repeat.setLastEnd(now);
            renormalise_oscillation(m_out.pairs);
        } else if (result != 10) {
            result = 12;
        }
    } else if (result == 0 && m_startPressed) {
        // Fewer than 11 samples is no measurement either, whatever stopped it.
        result = 12;
    }
    m_out.endFlag = 2 * m_autoStop.lastShortBlockAmplitude() < m_autoStop.largestAmplitude();
    m_out.result = result;
    // The files are written before finished is emitted.
    writeServiceFiles(now);
    emit finished(result);
}

// The replay output goes to the source path plus "1", one oscillation value per line. Everything
// else needs a data folder and at least one sample; the .rec file takes dcnt readings, without the
// trailing 0, and is never written from a replay.
void MeasurementSession::writeServiceFiles(const QDateTime& now)
{
    const int n = m_n;
    if (m_replaying && m_settings.writeReplayOutput && !m_replaySource.isEmpty()) {
        QFile out(m_replaySource + QLatin1Char('1'));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream ts(&out);
            for (int i = 0; i < n && i < static_cast<int>(m_sampleOsc.size()); ++i)
                ts << m_sampleOsc[static_cast<std::size_t>(i)] << '\n';
        }
    }
    if (m_settings.dataFolder.isEmpty() || n <= 0)
        return;
    if (m_settings.writeRecFile && !m_replaying) {
        RecFile rec;
        rec.started = m_out.startPressed;
        rec.written = now;
        rec.rate = m_rate;
        rec.zero_offset = m_out.zeroOffset;
        rec.scale = m_out.scale;
        rec.readings.assign(m_out.readings.begin(), m_out.readings.begin() + std::min<std::size_t>(m_out.dcnt, m_out.readings.size()));
        write_rec_file(rec_file_path(m_settings.dataFolder, now), rec);
    }
    if (m_settings.writeDivisionFiles) {
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), m_samplePress.size());
        write_division_files(division_file_base(m_settings.dataFolder, now), m_samplePress, m_sampleOsc, count);
    }
}

// Refused while running, after the end, or when the file cannot be read. Readings go straight to
// processCalibratedReading without the zero finder, and the gain always uses 150.
bool MeasurementSession::replay(const QString& recPath, int intervalMs)
{
    RecFile rec;
    if (m_running || m_finished || !read_rec_file(recPath, rec))
        return false;
    m_replaying = true;
    m_replaySource = recPath;
    m_out.scale = rec.scale;
    m_out.zeroOffset = rec.zero_offset;
    m_out.gain = std::abs(150.0 / rec.scale);
    m_out.ratio = QStringLiteral("2");
    m_out.startPressed = QDateTime::currentDateTime();
    m_path.setCalibration(rec.scale, rec.zero_offset);
    m_path.restart();
    m_replayReadings = std::move(rec.readings);
    m_replayPos = 0;
    m_running = true;
    m_startPressed = true;
    m_replayTimer.start(intervalMs);
    return true;
}

// Arterial lists offer Auto, then 300 down to 120 in steps of 20 (ten pressures); venous lists
// offer only 100 and 90.
QStringList MeasurementSession::stopPressureChoices(int ageYears, bool venous)
{
    if (venous)
        return {QStringLiteral("100"), QStringLiteral("90")};
    QStringList list{QStringLiteral("Auto")};
    for (int p = 300; p >= 120; p -= 20)
        list << QString::number(p);
    if (ageYears <= 0)
        list << QStringLiteral("110") << QStringLiteral("100") << QStringLiteral("90");
    return list;
}

// Any text that is not a number, such as "Auto", and the number 0 select Auto with the ceiling
// 300.
void MeasurementSession::chooseStopPressure(const QString& entry)
{
    bool ok = false;
    const int p = entry.toInt(&ok);
    if (!ok || p == 0) {
        m_autoMode = true;
        m_stopPressure = 300;
    } else {
        m_autoMode = false;
        m_stopPressure = p;
    }
}

bool MeasurementSession::cuffFaultSeen()
{
    return g_cuffFault;
}

void MeasurementSession::clearCuffFault()
{
    g_cuffFault = false;
}

} // namespace tv
