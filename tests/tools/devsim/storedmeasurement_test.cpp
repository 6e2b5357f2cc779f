// Measurements the simulated device took on its own, fetched with the memory block commands
// and replayed through the workstation's calibrated signal path, as the transfer does.

#include "devsim/blockframe.h"
#include "devsim/devicememory.h"
#include "devsim/memoryblockhandler.h"

#include "analysis/measurementanalysis.h"
#include "analysis/oscillogramanalysis.h"
#include "core/signalcodec.h"
#include "device/calibratedsignalpath.h"

#include <gtest/gtest.h>

namespace tv::devsim {
namespace {

// Preloads two patients with two measurements each. Block command 0x11 fetches the calibration,
// 0x03 with patient and measurement numbers selects a record and returns its head, and 0x0C
// streams its readings. Each record must analyse to within 10 mmHg and 5 beats of the truth it was
// made from.
TEST(StoredMeasurement, PreloadedMeasurementsReplayToTheirTruePressures)
{
    DeviceMemory mem;
    Scenario sc = *Scenario::parse(QStringLiteral("memory:2x2"));
    mem.preload(sc.preloadPatients, sc.preloadMeasurements, sc, 21);
    ASSERT_EQ(mem.patients.size(), 2u);
    MemoryBlockHandler h(mem);

    const QByteArray cal = h.handle(BlockFrame::make(0x11, {0, 0})).replies.value(0);
    // Byte 0 is skipped. Bytes 1–4 hold the scale in hundredths, little-endian, and bytes 5–8 hold
    // the zero offset.
    const double scale = BlockFrame::le32(cal, 1) / 100.0;
    const std::int32_t offset = BlockFrame::le32(cal, 5);

    for (int p = 1; p <= 2; ++p) {
        for (int m = 1; m <= 2; ++m) {
            const QByteArray head = h.handle(BlockFrame::make(0x03, {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(m)})).replies.value(0);
            // Bytes 1–2 of the head give the record's reading count. It must exceed 1000 and fit
            // the memory's limit.
            const int n = BlockFrame::le16(head, 1);
            ASSERT_GT(n, 1000);
            ASSERT_LE(n, DeviceMemory::MaxReadings);
            const QByteArray stream = h.handle(BlockFrame::make(0x0C)).stream;
            // Each reading takes four bytes in the stream.
            ASSERT_EQ(stream.size(), 4 * n);

            CalibratedSignalPath path;
            path.setCalibration(scale, offset);
            std::vector<SamplePair> pairs;
            for (int i = 0; i < n; ++i) {
                path.process(BlockFrame::le32(stream, 4 * i));
                // The path must process every reading in order, because its oscillation and
                // pressure reflect all readings so far.
                pairs.push_back(make_sample_pair(path.oscillation(), path.pressure()));
            }
            ASSERT_TRUE(renormalise_oscillation(pairs));
            // Analysed as stored: packed, then decoded from the record.
            const MdataSignal stored = decode_mdata(pack_mdata(pairs));
            // The trends take the first n − 1 decoded samples.
            TTrend S(n - 1), P(n - 1);
            for (int i = 0; i < n - 1; ++i) {
                S.Set(i, stored.osc[static_cast<size_t>(i)]);
                P.Set(i, stored.press[static_cast<size_t>(i)]);
            }
            MeasurementValues v;
            OscillogramAnalysis analysis;
            IndexInputs in;
            in.weight = 70;
            in.height = 170;
            in.ageAt = 50;
            const int code = AnalyzeMeasurement(analysis, S, P, v, OscillogramSettings{}, 50, in).code;
            // The memory's vectors are indexed from zero, while p and m count from one.
            const StoredMeasurement& truth = mem.patients[static_cast<size_t>(p - 1)].measurements[static_cast<size_t>(m - 1)];
            ASSERT_EQ(code, 0) << "patient " << p << " measurement " << m;
            EXPECT_NEAR(v.maxk, truth.trueSbp, 10) << "patient " << p << " measurement " << m;
            EXPECT_NEAR(v.mink, truth.trueDbp, 10) << "patient " << p << " measurement " << m;
            EXPECT_NEAR(v.m_p, truth.trueHr, 5) << "patient " << p << " measurement " << m;
        }
    }
}

} // namespace
} // namespace tv::devsim
