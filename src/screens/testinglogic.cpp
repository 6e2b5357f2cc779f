/*
 * Drives a device in testing mode through the given measurement session: manual pump and valve
 * commands, automatic inflate-and-hold cycles, a fill-time test, a leak test and readouts of the
 * last raw packet. Commands go out as a request word on the classic link protocol and as raw bytes
 * on any other protocol. Three timers share the state. The display timer only emits changed(), the
 * one-second timer ends the tests, and the single-shot hold timer ends each cycle's hold. Live
 * samples reach onSample through the session's sampleProcessed signal. The cycle total is kept in
 * "test.ini" under "testing", "donetotal".
 */
#include "screens/testinglogic.h"

#include "core/inifile.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "device/livelink.h"
#include "device/measurementsession.h"

#include <QDateTime>
#include <QDir>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

constexpr int kDefaultPoint = 220;
constexpr int kGiveUpSeconds = 90;
constexpr int kLeakSeconds = 60;
constexpr int kFillPressure = 300;
constexpr int kFillFirstSample = 21;
constexpr qint64 kMonthSeconds = 30LL * 86400;

// Each int is cast to one byte, so 0x00 and 0xFF pass through as written.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

QString clock_text(qint64 seconds)
{
    // Times wrap at one day: 90000 seconds shows as "01:00:00".
    return QTime(0, 0).addSecs(static_cast<int>(seconds % 86400)).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

const QList<int>& TestingLogic::stopAtChoices()
{
    static const QList<int> list{0, 1, 10, 20, 30, 50, 70, 100, 130, 150, 180, 200, 220, 250};
    return list;
}

const QList<int>& TestingLogic::inflateToChoices()
{
    static const QList<int> list{2, 10, 20, 30, 50, 70, 100, 130, 150, 180, 200, 220, 250, 260, 270, 280, 290, 300, 310, 320};
    return list;
}

const QList<int>& TestingLogic::holdChoices()
{
    static const QList<int> list{5, 10, 20, 30, 45, 60, 120, 180, 300, 400, 500, 600};
    return list;
}

TestingLogic::TestingLogic(MeasurementSession& session, TOptionData& options, Context context, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_options(options)
    , m_context(std::move(context))
{
    m_display.setInterval(100);
    connect(&m_display, &QTimer::timeout, this, &TestingLogic::changed);
    // A shorter secondMs speeds up the tests, and the hold length scales with it as well.
    m_second.setInterval(m_context.secondMs);
    connect(&m_second, &QTimer::timeout, this, &TestingLogic::onSecond);
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &TestingLogic::onHoldEnded);
    connect(&m_session, &MeasurementSession::sampleProcessed, this,
            [this](int, int pressure, int) { onSample(pressure); });
}

qint64 TestingLogic::now() const
{
    return m_context.clockMs ? m_context.clockMs() : QDateTime::currentMSecsSinceEpoch();
}

bool TestingLogic::classic() const
{
    return m_session.link() && m_session.link()->protocol() == LinkProtocol::Classic;
}

// Without a link nothing is sent; on a non-classic link an empty byte array also sends nothing.
void TestingLogic::command(uint16_t classicWord, const QByteArray& calibratedBytes)
{
    LiveLink* link = m_session.link();
    if (!link)
        return;
    if (link->protocol() == LinkProtocol::Classic)
        link->request(classicWord);
    else if (!calibratedBytes.isEmpty())
        link->send(calibratedBytes);
}

int TestingLogic::readDoneTotal() const
{
    return IniFile(QDir(m_context.dataFolder).filePath(QStringLiteral("test.ini")))
        .readInt(QStringLiteral("testing"), QStringLiteral("donetotal"), 0);
}

void TestingLogic::writeDoneTotal(int value) const
{
    IniFile ini(QDir(m_context.dataFolder).filePath(QStringLiteral("test.ini")));
    ini.writeInt(QStringLiteral("testing"), QStringLiteral("donetotal"), value);
    ini.save();
}

void TestingLogic::open()
{
    m_doneTotal = readDoneTotal();
    m_counterShown = m_doneTotal;
    m_testRunning = false;
    m_pointField = QString::number(m_options.points[11]);
    emit changed();
}

QString TestingLogic::startCaption() const
{
    return m_testRunning ? translate("Reset") : translate("Start");
}

void TestingLogic::begin()
{
    if (m_testRunning) {
        // "Сброс": the running cycles and tests end and the cuff is let down.
        stopCycles();
        m_second.stop();
        m_test = Test::None;
        command(classic_word::Valve | classic_word::Stop, bytesOf({0x67, 0xFF, 0x68, 0xFF}));
        emit changed();
        return;
    }
    m_session.setTesting(true);
    m_testRunning = true;
    // While running, the point field shows points[0] instead of the points[11] shown on open.
    m_pointField = QString::number(m_options.points[0]);
    if (m_context.pressStart)
        m_context.pressStart();
    else
        m_session.start();
    m_display.start();
    emit changed();
}

void TestingLogic::compressorOn() { command(classic_word::Pump, bytesOf({0x67, 0x00})); }
void TestingLogic::compressorOff() { command(classic_word::Stop, bytesOf({0x67, 0xFF})); }
void TestingLogic::valveOpen() { command(classic_word::Valve, bytesOf({0x68, 0xFF})); }
void TestingLogic::valveClose() { command(classic_word::Close, bytesOf({0x68, 0x00})); }

void TestingLogic::setInterval(int ms)
{
    m_display.setInterval(std::max(ms, 1));
}

void TestingLogic::setPointValue(const QString& text)
{
    int value = 0;
    // Text that does not parse stores kDefaultPoint, 220.
    m_options.points[11] = IniFile::parseInt(text, value) ? value : kDefaultPoint;
    m_pointField = QString::number(m_options.points[11]);
    emit changed();
}

void TestingLogic::control(const QString& pointText)
{
    int point = 0;
    // Shows the absolute difference between the last sample and the point: a pressure of 215
    // against a point of 220 gives "5". Text that does not parse clears the result.
    m_controlResult = IniFile::parseInt(pointText, point) ? QString::number(std::abs(m_pressure - point)) : QString();
    emit changed();
}

// An index out of range or a repetition count that does not parse leaves the cycles off. On
// success the count starts at 1 and the hold timer is armed but stays stopped until a pressure
// above the inflate-to value arrives.
bool TestingLogic::startCycles(int stopAtIndex, int inflateToIndex, int holdIndex, const QString& repetitions)
{
    int reps = 0;
    if (stopAtIndex < 0 || stopAtIndex >= stopAtChoices().size() || inflateToIndex < 0
        || inflateToIndex >= inflateToChoices().size() || holdIndex < 0 || holdIndex >= holdChoices().size()
        || !IniFile::parseInt(repetitions, reps)) {
        m_cycles = false;
        emit changed();
        return false;
    }
    m_stopAt = stopAtChoices()[stopAtIndex];
    m_inflateTo = inflateToChoices()[inflateToIndex];
    m_holdSeconds = holdChoices()[holdIndex];
    m_repetitions = reps;
    m_cycle = 1;
    m_cycles = true;
    m_cyclesStart = now();
    m_hold.setInterval(m_holdSeconds * m_context.secondMs);
    m_hold.stop();
    command(classic_word::Close | classic_word::Pump, bytesOf({0x68, 0x14, 0x67, 0x00}));
    emit changed();
    return true;
}

void TestingLogic::stopCycles()
{
    m_cycles = false;
    m_hold.stop();
    emit changed();
}

void TestingLogic::resetCounter()
{
    m_counterShown = 0;
    m_doneTotal = 0;
    writeDoneTotal(0);
    emit changed();
}

void TestingLogic::onSample(int pressure)
{
    m_pressure = pressure;
    // The leak test gives a result only if some positive pressure has arrived since it started.
    if (pressure > 0)
        m_pressureSeen = true;

    if (m_cycles) {
        // During a hold, every sample below the stop-at value sends Close again on a classic link.
        if (m_hold.isActive() && pressure < m_stopAt && classic())
            m_session.link()->request(classic_word::Close);
        // Only the first sample above the inflate-to value starts a hold, because later samples
        // find the hold timer already active.
        if (pressure > m_inflateTo && !m_hold.isActive()) {
            m_hold.start();
            if (classic())
                m_session.link()->request(classic_word::Valve | classic_word::Stop);
            m_produced = translate("%1 times.").arg(m_cycle);
            const qint64 elapsed = (now() - m_cyclesStart) / 1000;
            // Elapsed time is in whole seconds, so the status line first appears one second after
            // the cycles start.
            if (m_cycle >= 1 && elapsed >= 1)
                m_status = cycle_status(elapsed, m_cycle, m_repetitions);
            // The counter is the total read on open plus the current cycle, for example 40 + 3 =
            // 43.
            m_counterShown = m_doneTotal + m_cycle;
            emit changed();
        }
    }

    // Only the first qualifying sample marks the end, because m_testEnd is then no longer
    // negative. The first 20 samples are never counted, whatever their pressure.
    if (m_test == Test::Fill && m_testEnd < 0) {
        ++m_testSamples;
        if (m_testSamples >= kFillFirstSample && pressure >= kFillPressure)
            m_testEnd = now();
    }
}

void TestingLogic::onHoldEnded()
{
    m_hold.stop();
    if (!m_cycles)
        return;
    // With 40 read on open, the end of the first hold moves the cycle to 2 and writes 42; once the
    // cycle passes the repetitions, nothing is written.
    ++m_cycle;
    if (m_cycle > m_repetitions) {
        m_cycles = false;
    } else {
        writeDoneTotal(m_doneTotal + m_cycle);
        if (classic())
            m_session.link()->request(classic_word::Close | classic_word::Pump);
    }
    emit changed();
}

void TestingLogic::fillTest()
{
    m_test = Test::Fill;
    m_testStart = now();
    m_testEnd = -1;
    m_testSamples = 0;
    m_seconds = 0;
    m_result.clear();
    // The calibrated device gets the manual controls' bytes: without them it would not pump.
    command(classic_word::Close | classic_word::Pump, bytesOf({0x68, 0x00, 0x67, 0x00}));
    m_second.start();
    emit changed();
}

void TestingLogic::leakTest()
{
    m_test = Test::Leak;
    // The start pressure is the last sample seen. With 180 at the start and 172 after 60 ticks the
    // result is "8".
    m_leakStart = m_pressure;
    m_pressureSeen = false;
    m_seconds = 0;
    m_result.clear();
    m_second.start();
    emit changed();
}

void TestingLogic::endTest(const QString& result)
{
    m_result = result;
    m_second.stop();
    m_test = Test::None;
}

void TestingLogic::onSecond()
{
    ++m_seconds;
    if (m_test == Test::Fill) {
        // The fill time is reported at the first tick after the end sample, not at the sample
        // itself.
        if (m_testEnd >= 0)
            endTest(fill_time_text(m_testEnd - m_testStart));
        else if (m_seconds > kGiveUpSeconds)
            endTest(translate("Not passed"));
    } else if (m_test == Test::Leak) {
        // The leak is read only at exactly tick 60. Without a positive sample by then, the test
        // runs on to "Not passed" after tick 90.
        if (m_seconds == kLeakSeconds && m_pressureSeen)
            endTest(QString::number(m_leakStart - m_pressure));
        else if (m_seconds > kGiveUpSeconds)
            endTest(translate("Not passed"));
    } else {
        // A tick with no test running stops the timer.
        m_second.stop();
    }
    emit changed();
}

void TestingLogic::leave()
{
    if (m_context.saveSettings)
        m_context.saveSettings();
    stopCycles();
    m_second.stop();
    m_display.stop();
    // The cuff is let down only on a classic link.
    if (classic())
        m_session.link()->request(classic_word::Valve | classic_word::Stop);
    m_testRunning = false;
    emit leaveRequested();
}

QString TestingLogic::pressureWordText() const
{
    const QByteArray p = m_session.link() ? m_session.link()->lastPacket() : QByteArray();
    if (m_valuesOff || !classic() || p.size() < 4)
        return {};
    // Bytes 0 and 1 form a little-endian word, and its top 12 bits are kept. Bytes 0x30 and 0x80
    // give 0x8030 >> 4 = 0x803 = 2051. Then (2051 - 2048) / 6.82666666 / 0.923 ≈ 0.48 rounds to 0,
    // shown as "803  0".
    const int word = (static_cast<uint8_t>(p.at(1)) * 256 + static_cast<uint8_t>(p.at(0))) >> 4;
    const long value = std::lround((word - 2048) / 6.82666666 / 0.923);
    return QStringLiteral("%1  %2").arg(word, 3, 16, QLatin1Char('0')).arg(value).toUpper();
}

QString TestingLogic::signalWordText() const
{
    const QByteArray p = m_session.link() ? m_session.link()->lastPacket() : QByteArray();
    if (m_valuesOff || !classic() || p.size() < 4)
        return {};
    // The same word comes from bytes 2 and 3, printed in hex without padding and as its offset
    // from 2048.
    const int word = (static_cast<uint8_t>(p.at(3)) * 256 + static_cast<uint8_t>(p.at(2))) >> 4;
    return QStringLiteral("%1  %2").arg(word, 0, 16).arg(word - 2048).toUpper();
}

QString TestingLogic::fill_time_text(qint64 elapsedMs)
{
    // Only the seconds field is kept: 75000 ms gives "00:01:15" and then "15".
    return QTime(0, 0).addMSecs(static_cast<int>(elapsedMs % 86400000)).toString(QStringLiteral("hh:mm:ss")).right(2);
}

// With 600 s elapsed, cycle 3 of 10: 200 s per cycle and 18 per hour. That leaves 1400 s, shown as
// "0d 00:23:20". The time left is at least 1 s and is taken modulo 30 days.
QString TestingLogic::cycle_status(qint64 elapsedSeconds, int cycle, int repetitions)
{
    const double perCycle = static_cast<double>(elapsedSeconds) / cycle;
    qint64 left = std::max<qint64>(1, std::llround(perCycle * (repetitions - cycle)));
    left %= kMonthSeconds;
    return translate("Elapsed %1, %2 s/meas, %3 meas/h, left %4d %5")
        .arg(clock_text(elapsedSeconds))
        .arg(std::lround(perCycle))
        .arg(std::lround(3600.0 / perCycle))
        .arg(left / 86400)
        .arg(clock_text(left));
}

} // namespace tv
