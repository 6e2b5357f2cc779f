// The workstation's own live-measurement session and oscillogram analysis against the
// simulated device, in memory: what a clinic would see for a simulated patient.

#include "devsim/simulateddevice.h"

#include "analysis/hemodynamicindices.h"
#include "analysis/measurementanalysis.h"
#include "analysis/oscillogramanalysis.h"
#include "core/signalcodec.h"
#include "device/measurementsession.h"
#include "device/memorystream.h"
#include "device/repeatinterval.h"
#include "support/eventloop.h"


#include <gtest/gtest.h>

#include <optional>

namespace tv::devsim {
namespace {

struct Recorded
{
    int result = -1;
    bool cuffFault = false;
    std::vector<SamplePair> pairs;
    std::optional<MeasurementTruth> truth;
};

Recorded measure(const QString& scenario, std::uint64_t seed, Protocol protocol = Protocol::Calibrated)
{
    tv::test::ensure_application();
    DeviceOptions o;
    o.protocol = protocol;
    o.scenario = *Scenario::parse(scenario);
    o.seed = seed;
    o.timeScale = 5.0;
    auto [host, devEnd] = MemoryStream::createPair();
    devEnd->open();
    SimulatedDevice device(devEnd.get(), o, nullptr);
    Recorded rec;
    QObject::connect(&device, &SimulatedDevice::measurementFinished, [&rec](const MeasurementTruth& t) { rec.truth = t; });
    device.beginSession();

    MeasurementSettings s;
    s.devtype = protocol == Protocol::Classic ? 0 : 1;
    s.autoMode = true;
    s.stopPressure = 300;
    s.ageYears = 45;
    RepeatInterval repeat;
    MeasurementSession session(host.get(), s, repeat);
    EXPECT_TRUE(session.open());
    // Classic: the end-of-initialisation word (it carries the stop bit) must have gone out
    // with a ready byte before Start, as it has when a person presses the button.
    if (!tv::test::wait_until([&] { return (session.isReady() && session.link()->pendingWord() == 0) || session.isFinished(); })) {
        ADD_FAILURE() << "the session never became ready";
        return rec;
    }
    if (session.isReady() && !session.isFinished())
        session.start();
    EXPECT_TRUE(tv::test::wait_until([&] { return session.isFinished(); }, std::chrono::minutes(2)));
    EXPECT_TRUE(tv::test::wait_until([&] { return !host->isOpen(); }));
    rec.result = session.result();
    rec.cuffFault = session.output().cuffFault;
    rec.pairs = session.output().pairs;
    return rec;
}

// The session's pairs (renormalised when it accepted them) are analysed the way the
// workstation reads them back: packed as the stored record and decoded from it.
MeasurementValues analyse(const Recorded& rec, int* code)
{
    const MdataSignal stored = decode_mdata(pack_mdata(rec.pairs));
    const int n = static_cast<int>(stored.osc.size());
    TTrend S(n), P(n);
    for (int i = 0; i < n; ++i) {
        S.Set(i, stored.osc[static_cast<size_t>(i)]);
        P.Set(i, stored.press[static_cast<size_t>(i)]);
    }
    MeasurementValues v;
    v.store_dt = true;
    OscillogramAnalysis analysis;
    IndexInputs in;
    in.weight = 75;
    in.height = 178;
    in.ageAt = 45;
    in.sex = "M";
    *code = AnalyzeMeasurement(analysis, S, P, v, OscillogramSettings{}, 45, in).code;
    return v;
}

TEST(SimulatedMeasurement, PatientsAreMeasuredWithinTenMmHgOfTheTruth)
{
    struct Case { const char* scenario; std::uint64_t seed; Protocol protocol; };
    const Case cases[] = {{"normal", 1, Protocol::Calibrated}, {"normal", 2, Protocol::Calibrated},
                          {"hypertensive", 3, Protocol::Calibrated}, {"hypotensive", 4, Protocol::Calibrated},
                          {"normal", 9, Protocol::Classic}};
    for (const Case& c : cases) {
        const Recorded rec = measure(QString::fromLatin1(c.scenario), c.seed, c.protocol);
        ASSERT_EQ(rec.result, 0) << c.scenario;
        ASSERT_TRUE(rec.truth.has_value()) << c.scenario;
        EXPECT_GE(static_cast<int>(rec.pairs.size()), MeasurementSession::kMinimumSamples) << c.scenario;
        // The device counts from its start command, the workstation from Start (calibrated:
        // less the 50 zero readings; classic: plus the samples asked for before the pump ran).
        EXPECT_NEAR(rec.truth->samples, static_cast<int>(rec.pairs.size()), 100) << c.scenario;
        int code = 1;
        const MeasurementValues v = analyse(rec, &code);
        ASSERT_EQ(code, 0) << c.scenario;
        EXPECT_NEAR(v.maxk, rec.truth->sbp, 10) << c.scenario << " systolic";
        EXPECT_NEAR(v.mink, rec.truth->dbp, 10) << c.scenario << " diastolic";
        EXPECT_NEAR(v.m_p, rec.truth->hr, 5) << c.scenario << " heart rate";
    }
}

TEST(SimulatedMeasurement, FaultsEndTheWayTheWorkstationReportsThem)
{
    {   // The cuff never gets above 20 mmHg: stopped after 2000 samples with the cuff fault.
        const Recorded rec = measure(QStringLiteral("no-inflate"), 5);
        EXPECT_EQ(rec.result, 0);
        EXPECT_TRUE(rec.cuffFault);
        EXPECT_GT(rec.pairs.size(), 2000u);
        int code = 0;
        analyse(rec, &code);
        EXPECT_EQ(code, AnalysisCode::BadWindow);
    }
    {   // The link dies in the middle of the inflation: "Check connection" (1).
        const Recorded rec = measure(QStringLiteral("link-lost:1500"), 6);
        EXPECT_EQ(rec.result, 1);
    }
    {   // A device that answers the handshake too late is not found (1); the delay runs on
        // the device's clock, five times faster here.
        const Recorded rec = measure(QStringLiteral("slow:9000"), 7);
        EXPECT_EQ(rec.result, 1);
    }
    {   // Garbage on the line is skipped by re-synchronisation; the measurement still succeeds.
        const Recorded rec = measure(QStringLiteral("garbage:400"), 8);
        ASSERT_EQ(rec.result, 0);
        int code = 1;
        const MeasurementValues v = analyse(rec, &code);
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(rec.truth.has_value());
        EXPECT_NEAR(v.maxk, rec.truth->sbp, 15);
    }
}

} // namespace
} // namespace tv::devsim
