/*
 * Runs one live measurement on a monitoring channel and turns it into a ChannelOutcome for the
 * caller's Done callback. begin() looks up the channel's patient, opens the channel's stream
 * through the factory and builds a MeasurementSession from the channel's settings. The session's
 * ready signal starts a one-second timer that starts the measurement, and its finished signal
 * leads to onFinished(), which stores the result through ReviewLogic. Every path ends in report(),
 * which stops both timers, hands the session and stream to deleteLater and calls Done once. A
 * five-minute watchdog also ends in report(), with an empty outcome.
 */
#include "screens/monitormeasurer.h"

#include "core/optiondata.h"
#include "db/patientstore.h"
#include "device/bytestream.h"
#include "device/portmap.h"
#include "device/porttype.h"
#include "device/serialportstream.h"
#include "screens/freshmeasurement.h"
#include "screens/reviewlogic.h"

namespace tv {

MonitorMeasurer::MonitorMeasurer(Tdbform& db, TOptionData& options, StreamFactory streams, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_opt(options)
    , m_streams(std::move(streams))
{
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(1000);
    connect(&m_startTimer, &QTimer::timeout, this, [this] {
        // A start that fails right after the device is ready ends the run at once with an outcome
        // that is not conducted.
        if (m_measurement && !m_measurement->start())
            report(ChannelOutcome{});
    });
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(kMeasurementLimitMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { report(ChannelOutcome{}); });
}

MonitorMeasurer::~MonitorMeasurer()
{
    // Done is cleared first so that nothing called back during teardown reaches the caller. The
    // session goes before the stream because it was built on the stream's raw pointer.
    m_done = {};
    m_measurement.reset();
    m_stream.reset();
}

MonitorMeasurer::StreamFactory MonitorMeasurer::serial_ports()
{
    // The channel index is ignored; only the record's port number and port type choose the port.
    return [](int, const MonitorChannel& record) -> std::unique_ptr<ByteStream> {
        return std::make_unique<SerialPortStream>(PortMap::resolve(record.port, QString()),
                                                  port_type(record.portType).baud);
    };
}

bool MonitorMeasurer::begin(int channel, const MonitorChannel& record, Done done)
{
    // Any earlier session, stream, pending Done and timers are dropped before a new measurement
    // begins.
    release();
    m_record = record;
    if (find_patient(m_session.patient, record.patientId, m_db, m_session.patientValues) != PatientLookup::Found) {
        // No patient to store for: nothing is measured, and the run is told at once.
        m_done = std::move(done);
        // Done is called from the event loop, after begin() has returned true, so the caller never
        // re-enters from inside begin().
        QTimer::singleShot(0, this, [this] {
            ChannelOutcome o;
            o.conducted = true;
            report(o);
        });
        return true;
    }
    m_session.normativeSet = record.normativeSet;
    m_stream = m_streams ? m_streams(channel, record) : nullptr;
    // When the factory is missing or returns null, false is returned and Done is not kept, so it
    // is never called.
    if (!m_stream)
        return false;
    MeasurementSettings s = MeasurementSettings::fromOptions(m_opt, m_session.patient.age);
    s.monitoring = true;
    s.devtype = record.portType;
    // A rate of 0 or less keeps the rate from the options. For example, a rate of 27 overrides it,
    // and 0 does not.
    s.rate = record.rate > 0 ? record.rate : s.rate;
    // A stop pressure of 0 or less means automatic mode. A positive value, such as 160, turns
    // automatic mode off and becomes the stop pressure.
    s.autoMode = record.stopPressure <= 0;
    if (record.stopPressure > 0)
        s.stopPressure = record.stopPressure;
    m_measurement = std::make_unique<MeasurementSession>(m_stream.get(), s, m_repeat);
    connect(m_measurement.get(), &MeasurementSession::ready, this, [this] { m_startTimer.start(); });
    connect(m_measurement.get(), &MeasurementSession::finished, this, &MonitorMeasurer::onFinished);
    connect(m_measurement.get(), &MeasurementSession::sampleProcessed, this,
            [this](int, int mmHg, int) { emit pressure(mmHg); });
    if (!m_measurement->open()) {
        release();
        return false;
    }
    // Done is stored only after open() succeeds, so a begin() that returns false never calls back.
    m_done = std::move(done);
    m_watchdog.start();
    return true;
}

void MonitorMeasurer::onFinished(int result)
{
    ChannelOutcome o;
    const LiveMeasurement& m = m_measurement->output();
    // A nonzero result or a cuff fault gives an outcome that is not conducted, and nothing is
    // stored.
    if (result != 0 || m.cuffFault) {
        report(o);
        return;
    }
    o.conducted = true;
    FreshMeasurement fresh = fresh_measurement(m, m_record.conditions);
    fresh.monitoring = true;
    ReviewLogic review(m_db, m_opt, m_session);
    TParm handed;
    bool got = false;
    // The callback may never run. Values, the oscillation flag and the conditions are copied only
    // when it ran.
    const OpenFreshResult r = review.openFresh(std::move(fresh), [&handed, &got](const TParm& p) {
        handed = p;
        got = true;
    });
    using Outcome = OpenFreshResult::Outcome;
    o.analysisCode = r.analysisCode;
    // The outcome counts as stored only if the values were handed over and the review reported
    // them as stored or kept.
    o.stored = got && (r.outcome == Outcome::stored || r.outcome == Outcome::kept);
    o.artefact = r.adviceMarks[2];
    if (got) {
        o.values = handed;
        o.oscillationSeries = handed.osc_series.Count > 0;
        o.conditions = handed.cond;
    }
    o.age = m_session.patient.age;
    o.queue = m_session.patient.quefld;
    report(o);
}

void MonitorMeasurer::report(const ChannelOutcome& outcome)
{
    m_watchdog.stop();
    m_startTimer.stop();
    // Done is moved out before anything is released, so a Done that calls begin() again finds a
    // clean state.
    Done done = std::move(m_done);
    m_done = {};
    // The session may be the sender: it goes once control is back in the event loop.
    if (m_measurement) {
        m_measurement->disconnect(this);
        m_measurement.release()->deleteLater();
    }
    if (m_stream)
        m_stream.release()->deleteLater();
    // Done is called last, after all teardown, so it may start the next measurement.
    if (done)
        done(outcome);
}

void MonitorMeasurer::release()
{
    m_watchdog.stop();
    m_startTimer.stop();
    m_done = {};
    // The same order as in the destructor: the session goes before the stream it reads.
    m_measurement.reset();
    m_stream.reset();
}

} // namespace tv
