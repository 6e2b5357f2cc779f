/*
 * Runs the measurement window's rules over one MeasurementSession. The constructor builds the
 * session from the stored options and connects its signals. Link details, samples, timer ticks and
 * the end of a measurement then reach the window as changed(), sample() and finished(). Buttons,
 * the stop-pressure choice, the rate slider and the service keys go to the session, and the chosen
 * values are written back into TOptionData. Some of these also save through the context's
 * saveSettings callback. Every time this file reads comes from now(), so the stopwatch, the start
 * delay and highlight expiry follow the injected clock. The window must call tick() each second
 * for blinking and expiry.
 */
#include "screens/measurewindowlogic.h"

#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "core/translation.h"
#include "device/livelink.h"
#include "device/repeatinterval.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tv {

// The settings must be final before the session is created, because the session is built from
// m_settings. The normalised stop pressure and Auto flag are written back to the options and saved
// at once.
MeasureWindowLogic::MeasureWindowLogic(ByteStream* stream, TOptionData& options, RepeatInterval& repeat,
                                       Context context, QObject* parent)
    : QObject(parent)
    , m_opt(options)
    , m_repeat(repeat)
    , m_ctx(std::move(context))
    , m_settings(MeasurementSettings::fromOptions(options, m_ctx.ageYears))
{
    // Monitoring comes from the context rather than from the stored options.
    m_settings.monitoring = m_ctx.monitoring;
    // A stored stop pressure of 0 means Auto; the settings keep what the window starts with.
    if (m_settings.stopPressure == 0) {
        // Example: a stored stop pressure of 0 gives autoMode true and stopPressure 300, so autobr
        // becomes true and autobrv 300.
        m_settings.autoMode = true;
        m_settings.stopPressure = 300;
    }
    m_opt.autobr = m_settings.autoMode;
    m_opt.autobrv = m_settings.stopPressure;
    if (m_ctx.saveSettings)
        m_ctx.saveSettings();
    m_session = std::make_unique<MeasurementSession>(stream, m_settings, repeat);
    // The entries depend on the age and the venous setting, and stopPressureIndex finds the
    // current value by its text.
    m_stopList = MeasurementSession::stopPressureChoices(m_ctx.ageYears, m_settings.venous);
    m_conditionsText = m_ctx.conditions;
    loadConditions();

    connect(m_session.get(), &MeasurementSession::protocolDetected, this, [this](LinkProtocol p) {
        // Stays -1 when the session has no link object.
        m_firstByte = m_session->link() ? m_session->link()->firstByte() : -1;
        m_v9 = p == LinkProtocol::Calibrated;
        emit changed();
    });
    connect(m_session.get(), &MeasurementSession::ready, this, &MeasureWindowLogic::changed);
    connect(m_session.get(), &MeasurementSession::sampleProcessed, this, [this](int n, int pressure, int osc) {
        // The pressure readout only follows from the third sample on, but every sample is passed
        // on for the trace.
        if (n >= 3)
            m_pressure = pressure;
        emit sample(n, pressure, osc);
    });
    connect(m_session.get(), &MeasurementSession::timerTick, this, [this](int, int rate, double speed) {
        m_sampleRate = rate;
        m_speed = speed;
        emit changed();
    });
    connect(m_session.get(), &MeasurementSession::finished, this, &MeasureWindowLogic::onFinished);

    // Highlights of the previous measurement's analysis are lit as the window opens.
    const auto& marks = m_repeat.adviceMarks;
    // The previous analysis's marks are copied in order. Index 3 is then lit when any mark is set,
    // whatever was copied into it.
    for (std::size_t i = 0; i < marks.size(); ++i)
        m_lit[i] = marks[i];
    m_lit[3] = std::any_of(marks.begin(), marks.end(), [](bool b) { return b; });
    // Expiry of highlights 1..4 counts from here. The first tick() sets highlight 5 and emits the
    // first changed().
    m_highlightsSince = now();
    tick();
}

MeasureWindowLogic::~MeasureWindowLogic() = default;

QDateTime MeasureWindowLogic::now() const
{
    return m_ctx.clock ? m_ctx.clock() : QDateTime::currentDateTime();
}

bool MeasureWindowLogic::open()
{
    const bool ok = m_session->open();
    emit changed();
    return ok;
}

bool MeasureWindowLogic::isRunning() const
{
    return m_session->isRunning();
}

bool MeasureWindowLogic::isFinished() const
{
    return m_session->isFinished();
}

bool MeasureWindowLogic::startEnabled() const
{
    // The arm needs its rest: Start stays off until 20 s after the last accepted measurement.
    return m_session->isReady() && !m_session->isRunning() && !m_session->isFinished()
        && m_session->samples() == 0 && m_repeat.startAllowed(now());
}

bool MeasureWindowLogic::stopEnabled() const
{
    return m_session->isReady() && !m_session->isFinished();
}

bool MeasureWindowLogic::backEnabled() const
{
    return !m_session->isFinished();
}

bool MeasureWindowLogic::start()
{
    if (!startEnabled())
        return false;
    // All five highlights and the stored advice marks are cleared before starting. If the session
    // then fails to start, they stay cleared and the stopwatch is not set.
    m_lit = {};
    m_repeat.adviceMarks = {};
    if (!m_session->start())
        return false;
    m_stopwatch = now();
    emit changed();
    return true;
}

void MeasureWindowLogic::stop()
{
    m_session->stop();
}

void MeasureWindowLogic::back()
{
    m_session->back();
}

void MeasureWindowLogic::close()
{
    // A finished session is left alone. Otherwise Stop is used once samples exist, and Back before
    // that.
    if (m_session->isFinished())
        return;
    if (m_session->samples() > 0)
        m_session->stop();
    else
        m_session->back();
}

void MeasureWindowLogic::resetTimer()
{
    m_stopwatch = now();
    emit changed();
}

int MeasureWindowLogic::elapsedSeconds() const
{
    if (!m_stopwatch.isValid())
        return 0;
    // Before Start the stopwatch is invalid and gives 0. A clock that went backwards also gives 0
    // instead of a negative count.
    return static_cast<int>(std::max<qint64>(0, m_stopwatch.secsTo(now())));
}

QString MeasureWindowLogic::elapsedText() const
{
    // Capped and zero-padded to three digits: 7 s shows "007", 1234 s shows "999".
    return QStringLiteral("%1").arg(std::min(elapsedSeconds(), 999), 3, 10, QLatin1Char('0'));
}

int MeasureWindowLogic::stopPressureIndex() const
{
    // indexOf gives -1 when the current value has no entry in the list.
    if (m_session->autoMode())
        return static_cast<int>(m_stopList.indexOf(QStringLiteral("Auto")));
    return static_cast<int>(m_stopList.indexOf(QString::number(m_session->stopPressure())));
}

void MeasureWindowLogic::chooseStopPressure(int index)
{
    // Out-of-range indexes are ignored. The options are updated but not saved here.
    if (index < 0 || index >= m_stopList.size())
        return;
    m_session->chooseStopPressure(m_stopList.at(index));
    m_opt.autobr = m_session->autoMode();
    m_opt.autobrv = m_session->stopPressure();
    emit changed();
}

void MeasureWindowLogic::loadConditions()
{
    // The list lives in the system subfolder of the program folder. Empty lines are dropped after
    // reading.
    const QString system = with_trailing_slash(m_opt.programFolder) + QStringLiteral("system/");
    m_conditionsFile = system + QStringLiteral("cbcond");
    m_conditions = read_text_lines(m_conditionsFile);
    m_conditions.removeAll(QString());
}

void MeasureWindowLogic::saveConditions() const
{
    // Nothing is written without a program folder. The folder is created first, and each entry
    // gets its own line with a final newline.
    if (m_opt.programFolder.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_conditionsFile).absolutePath());
    write_text_file(m_conditionsFile, m_conditions.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void MeasureWindowLogic::setConditionsText(const QString& text)
{
    if (conditionsEditable())
        m_conditionsText = text;
}

void MeasureWindowLogic::enterConditions()
{
    if (!conditionsEditable())
        return;
    // Only the trimmed text is compared and added; m_conditionsText itself keeps any blanks. Empty
    // or duplicate text adds nothing, but the list is still saved and changed() emitted.
    const QString text = m_conditionsText.trimmed();
    if (!text.isEmpty() && !m_conditions.contains(text))
        m_conditions << text;
    saveConditions();
    emit changed();
}

void MeasureWindowLogic::deleteCondition(int index)
{
    if (!conditionsEditable() || index < 0 || index >= m_conditions.size())
        return;
    m_conditions.removeAt(index);
    saveConditions();
    emit changed();
}

int MeasureWindowLogic::rate() const
{
    return m_session->rate();
}

double MeasureWindowLogic::sliderFraction() const
{
    // Example: a rate of 30 with a maximum of 60 places the slider at 0.5.
    return static_cast<double>(rate()) / m_settings.maximumRate;
}

void MeasureWindowLogic::moveRate(double position, double width)
{
    // The session turns the position into a rate. That rate goes into the options without being
    // saved.
    m_session->setRateFromPosition(position, width);
    m_opt.Rate = m_session->rate();
    emit changed();
}

void MeasureWindowLogic::setAutoRegulation(bool on)
{
    // Both the local settings and the session are switched, and the box's state is saved at once.
    m_settings.autoRegulation = on;
    m_session->setAutoRegulation(on);
    m_opt.autopulse = on ? 1 : 0;
    if (m_ctx.saveSettings)
        m_ctx.saveSettings();
    emit changed();
}

void MeasureWindowLogic::serviceKey(ServiceKey key)
{
    switch (key) {
    case ServiceKey::X:
        // The local flag and the session are kept in step so that noFiltering() matches what the
        // session does.
        m_settings.noFiltering = !m_settings.noFiltering;
        m_session->setNoFiltering(m_settings.noFiltering);
        break;
    case ServiceKey::Z:
        m_replayControls = !m_replayControls;
        break;
    case ServiceKey::C:
        m_statusMark = !m_statusMark;
        break;
    case ServiceKey::T:
        emit testingRequested();
        break;
    case ServiceKey::F:
        m_sampleRateShown = !m_sampleRateShown;
        break;
    case ServiceKey::V:
        m_pressureBar = !m_pressureBar;
        break;
    case ServiceKey::I:
        // The speed field and the sample-rate field go together here.
        m_speedShown = !m_speedShown;
        m_sampleRateShown = m_speedShown;
        break;
    }
    // Every key emits changed(), including T, which only forwards a request.
    emit changed();
}

void MeasureWindowLogic::tick()
{
    const QDateTime t = now();
    // The blink phase flips on every call, so a one-second timer gives one-second halves.
    m_blinkPhase = !m_blinkPhase;
    if (RepeatInterval::highlightExpired(m_highlightsSince, t))
        std::fill(m_lit.begin(), m_lit.begin() + 4, false);
    // Highlight 5 follows whether the repeat interval has a last measurement end.
    m_lit[4] = m_repeat.lastEnd().isValid();
    emit changed();
}

std::array<bool, MeasureWindowLogic::kHighlights> MeasureWindowLogic::highlightsShown() const
{
    std::array<bool, kHighlights> shown = m_lit;
    // 1..4 blink while lit; 5 blinks until two minutes have passed, then stays on.
    const bool fifthBlinks = m_repeat.adviceBlinking(now());
    for (int i = 0; i < kHighlights; ++i) {
        // Example: in the off phase with lit {1,0,0,1,1} and the fifth no longer blinking, the
        // result is {0,0,0,0,1}.
        const bool blinks = i < 4 || fifthBlinks;
        if (blinks && !m_blinkPhase)
            shown[static_cast<std::size_t>(i)] = false;
    }
    return shown;
}

QString MeasureWindowLogic::highlightText(int number)
{
    switch (number) {
    case 1:
        return translate("1. The last oscillogram could not be analysed: check the cuff's position");
    case 2:
        return translate("2. Compression was too slow: move the rate towards \"faster\"");
    case 3:
        return translate("3. Repeat the measurement");
    case 4:
        return translate("4. Keep the arm still and relaxed, at the level of the heart; do not talk");
    case 5:
        return translate("5. Make sure the interval before repeating is more than 2 minutes");
    default:
        return {};
    }
}

double MeasureWindowLogic::gain() const
{
    return m_session->output().gain;
}

int MeasureWindowLogic::result() const
{
    return m_session->result();
}

bool MeasureWindowLogic::cuffFault() const
{
    return m_session->output().cuffFault;
}

const LiveMeasurement& MeasureWindowLogic::output() const
{
    return m_session->output();
}

void MeasureWindowLogic::onFinished(int result)
{
    // What the window keeps when it closes: the rate, the stop pressure and the conditions.
    m_opt.Rate = m_session->output().rate;
    m_opt.autobr = m_session->autoMode();
    m_opt.autobrv = m_session->stopPressure();
    if (m_ctx.saveSettings)
        m_ctx.saveSettings();
    // changed() comes before finished() so that the window's state is current when it handles the
    // end.
    emit changed();
    emit finished(result);
}

QString MeasureWindowLogic::resultMessage(int result, bool cuffFault, bool monitoring)
{
    // Code 10 is checked before the cuff fault, so it stays silent even when the cuff never
    // inflated. Any code other than 0, 10 and 12 falls to the connection message.
    if (result == 10)
        return {};
    // A cuff that never inflated records samples all the same; they hold no measurement.
    if (cuffFault)
        return translate("Check cuff connection");
    switch (result) {
    case 0:
        return {};
    case 12:
        return monitoring ? QString() : translate("Short measurement");
    default:
        return translate("Check connection, power and port number");
    }
}

bool MeasureWindowLogic::isMeasurement(int result, bool cuffFault)
{
    // Only code 0 without a cuff fault counts, so a cuff fault discards even a zero code.
    return result == 0 && !cuffFault;
}

} // namespace tv
