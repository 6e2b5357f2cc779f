/*
 * Drives LiveLink, MeasurementSession and DeviceSearch against a ScriptedDevice at the other end
 * of an in-memory stream pair, pumping the event loop through wait_until until the expected bytes
 * or signals arrive. Opening tests pin the wake-up bytes for each devtype, the first byte's choice
 * between the Classic and Calibrated protocols, the calibrated handshake and the result codes for
 * a silent device or a port that will not open. Packet tests pin calibrated resynchronisation and
 * classic command and sample framing. The closing tests and the search test pin each protocol's
 * closing bytes, code 10 and which answer selects a port.
 */
#include "device/devicesearch.h"
#include "device/livelink.h"
#include "device/measurementsession.h"
#include "device/memorystream.h"
#include "device/repeatinterval.h"
#include "device/serialportstream.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace tv {
namespace {

using namespace std::chrono_literals;
using test::ensure_application;
using test::pump;
using test::wait_until;

// Each int is cut to one char, so values such as 0xAA or 0xFE give the single byte with that
// value.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The device's end of an in-memory cable, played by hand: it records what the workstation
// sends and answers what the test tells it to.
struct ScriptedDevice
{
    // The workstation's end, handed to the code under test; DeviceSearch moves it out, leaving
    // this pointer null while the device end stays here.
    std::unique_ptr<MemoryStream> host;
    std::unique_ptr<MemoryStream> device;
    // Every byte the device end has received, accumulated across chunks; tests clear it to compare
    // only what follows.
    QByteArray received;
    // Optional reply hook, called with each arriving chunk after it is appended to received.
    std::function<void(const QByteArray&)> answer;

    ScriptedDevice()
    {
        // Called first so that the event loop pumped by wait_until and pump exists before any
        // stream is made.
        ensure_application();
        auto [h, d] = MemoryStream::createPair();
        host = std::move(h);
        device = std::move(d);
        // Only the device end is opened here; the host end is left for the code under test to open
        // and close.
        device->open();
        // The lambda captures this, so a ScriptedDevice must stay where it was built; the search
        // test keeps its devices behind unique_ptr for that reason.
        QObject::connect(device.get(), &ByteStream::bytesArrived, [this](const QByteArray& b) {
            received.append(b);
            if (answer)
                answer(b);
        });
    }
    void send(const QByteArray& b) { device->write(b); }
};

// Three 32-bit words, 70, scale100 and offset, each most significant byte first: 947700 is
// 0x000E75F4 and goes out as 00 0E 75 F4, while -947700 wraps through uint32_t to FF F1 8A 0C.
QByteArray calibrationReply(int32_t scale100, int32_t offset)
{
    QByteArray b;
    for (int32_t v : {70, scale100, offset})
        for (int s = 24; s >= 0; s -= 8)
            b.append(static_cast<char>((static_cast<uint32_t>(v) >> s) & 0xFF));
    return b;
}

// Answers the calibrated handshake as a device with the given scale would.
void answerCalibrated(ScriptedDevice& dev, int32_t scale100 = 947700, QByteArray id = " AB12 ")
{
    // Replies are matched per arrived chunk: any chunk ending in 0x0C gets the first byte 7, and
    // only a chunk that is exactly 0x6F or exactly 0x71 gets the calibration or the
    // identification. dev is captured by reference and must outlive the link.
    dev.answer = [&dev, scale100, id](const QByteArray& b) {
        if (b.endsWith('\x0C'))
            dev.send(bytes({7}));
        else if (b == bytes({0x6F}))
            dev.send(calibrationReply(scale100, 120000));
        else if (b == bytes({0x71}))
            dev.send(id);
    };
}

// Devtype 0 sends nothing, 1 and 2 send two 16-byte blocks of 0x0F and then 6D 0C, and 3 sends
// only 6D 0C.
TEST(LiveLinkOpening, WakeUpBlocksAndHandshakeByPortType)
{
    const QByteArray wake(16, '\x0F');
    const std::map<int, QByteArray> expected = {
        {0, QByteArray()},
        {1, wake + wake + bytes({0x6D, 0x0C})},
        {2, wake + wake + bytes({0x6D, 0x0C})},
        {3, bytes({0x6D, 0x0C})},
    };
    for (const auto& [devtype, sent] : expected) {
        ScriptedDevice dev;
        LiveLink link(dev.host.get(), {devtype});
        ASSERT_TRUE(link.open());
        // Done once the link waits for the device's first byte with all of it sent.
        ASSERT_TRUE(wait_until([&] { return link.waitingFirstByte() && dev.received.size() >= sent.size(); }))
            << "devtype " << devtype;
        EXPECT_EQ(dev.received.toHex(), sent.toHex()) << "devtype " << devtype;
    }
}

// Only these four first bytes are checked: 100 and 0xAA give Classic, 99 and 0 give Calibrated.
TEST(LiveLinkOpening, FirstByteChoosesTheProtocol)
{
    struct Case { int first; LinkProtocol protocol; };
    for (const Case& c : {Case{100, LinkProtocol::Classic}, Case{0xAA, LinkProtocol::Classic},
                          Case{99, LinkProtocol::Calibrated}, Case{0, LinkProtocol::Calibrated}}) {
        ScriptedDevice dev;
        LiveLink link(dev.host.get(), {3});
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(wait_until([&] { return dev.received.endsWith('\x0C'); }));
        // Cleared so that only what the link sends after the first byte is compared below.
        dev.received.clear();
        dev.send(bytes({c.first}));
        ASSERT_TRUE(wait_until([&] { return !link.waitingFirstByte(); }));
        EXPECT_EQ(link.protocol(), c.protocol) << c.first;
        // The calibrated device is asked for its calibration at once; the classic one never
        // hears from the workstation unasked (nothing may arrive for a while).
        if (c.protocol == LinkProtocol::Calibrated)
            ASSERT_TRUE(wait_until([&] { return !dev.received.isEmpty(); })) << c.first;
        else
            pump(30ms);
        EXPECT_EQ(dev.received, c.protocol == LinkProtocol::Calibrated ? bytes({0x6F}) : QByteArray()) << c.first;
    }
}

// The scale reply -947700 reads back as -9477.0, one hundredth of it, and " AB12 " reads back
// trimmed to "AB12"; the handshake requests go out in the order 6F then 71.
TEST(LiveLinkOpening, CalibrationAndIdentificationThenInitialised)
{
    ScriptedDevice dev;
    answerCalibrated(dev, -947700);
    LiveLink link(dev.host.get(), {1});
    bool initialised = false;
    QObject::connect(&link, &LiveLink::initialised, [&] { initialised = true; });
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(wait_until([&] { return initialised; }));
    EXPECT_EQ(link.protocol(), LinkProtocol::Calibrated);
    EXPECT_EQ(link.firstByte(), 7);
    EXPECT_DOUBLE_EQ(link.calibration().scale, -9477.0);
    EXPECT_EQ(link.calibration().zeroOffset, 120000);
    EXPECT_EQ(link.identification(), QStringLiteral("AB12"));
    EXPECT_TRUE(dev.received.endsWith(bytes({0x6D, 0x0C, 0x6F, 0x71})));
    EXPECT_TRUE(link.waitData().isEnabled());
    EXPECT_FALSE(link.pdp().isEnabled());
}

// A devtype 3 session whose device never answers finishes with result 1.
TEST(LiveLinkOpening, NoFirstByteEndsWithCodeOneAndClosesWithIt)
{
    ScriptedDevice dev;
    MeasurementSettings settings;
    settings.devtype = 3;
    RepeatInterval repeat;
    MeasurementSession session(dev.host.get(), settings, repeat);
    int result = -1;
    QObject::connect(&session, &MeasurementSession::finished, [&](int r) { result = r; });
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(wait_until([&] { return result >= 0; }));
    EXPECT_EQ(result, 1);
    // The calibrated closing sequence still went out: the device may have heard us.
    EXPECT_TRUE(dev.received.endsWith(QByteArray(16, '\x79') + QByteArray(16, '\0')));
}

// The path names no port, so open fails at once and the session keeps result 2 with the port's
// error text set.
TEST(LiveLinkOpening, PortThatCannotOpenGivesTwo)
{
    ensure_application();
    SerialPortStream port(QStringLiteral("/nonexistent/tavrin-port"), 57600);
    RepeatInterval repeat;
    MeasurementSession session(&port, MeasurementSettings{}, repeat);
    EXPECT_FALSE(session.open());
    EXPECT_EQ(session.result(), 2);
    EXPECT_FALSE(port.errorString().isEmpty());
}

// Readings are taken only after identification and only while measuring is on; the test expects
// exactly 1 and 2 from the bytes below.
TEST(LiveLinkPackets, CalibratedResynchronisationSkipsExactlyOneByte)
{
    ScriptedDevice dev;
    answerCalibrated(dev);
    LiveLink link(dev.host.get(), {3});
    std::vector<int32_t> readings;
    QObject::connect(&link, &LiveLink::calibratedReading, [&](int32_t r) { readings.push_back(r); });
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(wait_until([&] { return !link.identification().isEmpty(); }));
    link.setMeasuring(true);
    // A packet out of step, one stray byte, then clean packets. Skipping none or two
    // bytes would read different values (or none) from the same bytes.
    dev.send(bytes({0x05, 0x06, 0x07, 0x08, 0x99, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));
    ASSERT_TRUE(wait_until([&] { return readings.size() >= 2; }));
    EXPECT_EQ(readings, (std::vector<int32_t>{1, 2}));
    // Packets are used only while a measurement runs.
    link.setMeasuring(false);
    // A well-formed packet after setMeasuring(false) must add no reading.
    dev.send(bytes({0x00, 0x03, 0x00, 0x00}));
    pump(30ms);
    EXPECT_EQ(readings.size(), 2u);
}

// With devtype 0 nothing is sent on opening; the first 0xAA picks Classic, the second only sets
// readySeen, and a requested word waits for the next one.
TEST(LiveLinkClassic, CommandWordGoesOutOnTheReadyByteInItsBitOrder)
{
    ScriptedDevice dev;
    LiveLink link(dev.host.get(), {0});
    int idle = 0;
    std::vector<uint16_t> sentWords;
    QObject::connect(&link, &LiveLink::readyIdle, [&] { ++idle; });
    QObject::connect(&link, &LiveLink::wordSent, [&](uint16_t w) { sentWords.push_back(w); });
    ASSERT_TRUE(link.open());
    dev.send(bytes({0xAA}));  // first byte: classic
    ASSERT_TRUE(wait_until([&] { return link.protocol() == LinkProtocol::Classic; }));
    dev.send(bytes({0xAA}));  // first ready byte: only marks the link alive
    ASSERT_TRUE(wait_until([&] { return link.readySeen(); }));
    link.request(0xFE, 77);
    // Long enough for a premature write to have reached the device end.
    pump(20ms);
    EXPECT_TRUE(dev.received.isEmpty()) << "nothing is sent before the device is ready";
    dev.send(bytes({0xAA}));
    ASSERT_TRUE(wait_until([&] { return !dev.received.isEmpty(); }));
    // The word 0xFE with argument 77 goes out as these ten bytes; afterwards no word is pending
    // and wordSent reported 0xFE once.
    EXPECT_EQ(dev.received.toHex(), bytes({0x10, 0x11, 0x30, 0x31, 0x22, 0x03, 77, 0x21, 0x30, 0x20}).toHex());
    EXPECT_EQ(sentWords, (std::vector<uint16_t>{0xFE}));
    EXPECT_EQ(link.pendingWord(), 0);
    dev.send(bytes({0xAA}));
    ASSERT_TRUE(wait_until([&] { return idle == 1; }));

    // Asked for a sample, the ready trigger is off until the packet: 0xAA inside it is data.
    dev.received.clear();
    link.setMeasuring(true);
    std::vector<int32_t> osc;
    QObject::connect(&link, &LiveLink::classicSample, [&](int32_t, int32_t o) { osc.push_back(o); });
    // requestSample sends 0x50, and the reply's expected value (0x80AA >> 4) - 2048 = 2058 - 2048
    // = 10 shows that the 0xAA inside the packet was read as data, while idle stays at 1.
    link.requestSample();
    ASSERT_TRUE(wait_until([&] { return !dev.received.isEmpty(); }));
    EXPECT_EQ(dev.received, bytes({0x50}));
    dev.send(bytes({0x00, 0x80, 0xAA, 0x80}));
    ASSERT_TRUE(wait_until([&] { return osc.size() == 1; }));
    EXPECT_EQ(osc[0], (0x80AA >> 4) - 2048);
    EXPECT_EQ(idle, 1);

    // Out of step: the packet is dropped and so is everything up to the next ready byte.
    dev.send(bytes({0xAA}));
    ASSERT_TRUE(wait_until([&] { return idle == 2; }));
    link.requestSample();
    // A reply starting with 0x07 is out of step: it and the bytes after it are dropped until the
    // next 0xAA, so osc stays at one entry.
    dev.send(bytes({0x07, 0x00, 0x80, 0x55, 0x80, 0x00, 0x12}));
    pump(30ms);
    EXPECT_EQ(osc.size(), 1u);
    dev.send(bytes({0xAA}));
    ASSERT_TRUE(wait_until([&] { return idle == 3; }));
    link.requestSample();
    dev.send(bytes({0x00, 0x80, 0x00, 0x90}));
    ASSERT_TRUE(wait_until([&] { return osc.size() == 2; }));
    // (0x9000 >> 4) - 2048 = 2304 - 2048 = 256.
    EXPECT_EQ(osc[1], (0x9000 >> 4) - 2048);
}

// Each link is closed after the first byte but before any sample, so closed reports 10 and the
// host end ends up closed.
TEST(LiveLinkClosing, SequencesOfBothProtocolsAndCodeTenWithoutSamples)
{
    // What the link sends on opening and after the first byte comes before the closing.
    struct Case { int devtype; int first; QByteArray opening; QByteArray afterFirst; QByteArray tail; };
    // Devtype 3 with no scripted answers stops after asking for calibration; its closing tail is
    // 79 79, then sixteen 0x79 and sixteen zero bytes. Devtype 0's tail is 30 20 30 20.
    const Case cases[] = {
        {3, 7, bytes({0x6D, 0x0C}), bytes({0x6F}), bytes({0x79, 0x79}) + QByteArray(16, '\x79') + QByteArray(16, '\0')},
        {0, 0xAA, {}, {}, bytes({0x30, 0x20, 0x30, 0x20})},
    };
    for (const Case& c : cases) {
        ScriptedDevice dev;
        LiveLink link(dev.host.get(), {c.devtype});
        int closed = -1;
        QObject::connect(&link, &LiveLink::closed, [&](int r) { closed = r; });
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(wait_until([&] { return link.waitingFirstByte() && dev.received == c.opening; }));
        dev.send(bytes({c.first}));
        ASSERT_TRUE(wait_until([&] { return !link.waitingFirstByte() && dev.received == c.opening + c.afterFirst; }));
        dev.received.clear();
        link.close(0);
        ASSERT_TRUE(wait_until([&] { return closed >= 0; }));
        EXPECT_EQ(closed, 10) << "no sample arrived";
        EXPECT_EQ(dev.received.toHex(), c.tail.toHex()) << c.devtype;
        EXPECT_FALSE(dev.host->isOpen());
    }
}

// The factory hands each port's host stream over and returns null for port 7, which is why listed
// holds only 5 and 6. The second argument to DeviceSearch is passed through unexplained.
TEST(DeviceSearch, OnlyAFullAnswerSelectsThePort)
{
    ensure_application();
    // Port 5 answers 0x19 0x02 (some other device), port 6 is ours, port 7 does not open.
    std::vector<std::unique_ptr<ScriptedDevice>> devices;
    std::map<int, ScriptedDevice*> byNumber;
    for (int number : {5, 6}) {
        auto d = std::make_unique<ScriptedDevice>();
        ScriptedDevice* raw = d.get();
        raw->answer = [raw, number](const QByteArray& b) {
            // Only a chunk starting with 0x19 is answered, with sixteen bytes: 0x19, then 0x01 for
            // port 6 or 0x02 for port 5, then zeros.
            if (static_cast<uint8_t>(b.at(0)) != 0x19)
                return;
            QByteArray r(16, '\0');
            r[0] = 0x19;
            r[1] = number == 6 ? 0x01 : 0x02;
            raw->send(r);
        };
        byNumber[number] = raw;
        devices.push_back(std::move(d));
    }
    QList<PortEntry> ports{{5, "a", {}, true}, {6, "b", {}, true}, {7, "c", {}, true}};
    DeviceSearch search(ports, 1, [&](const PortEntry& e) -> std::unique_ptr<ByteStream> {
        auto it = byNumber.find(e.number);
        if (it == byNumber.end())
            return nullptr;
        // Moving out leaves the ScriptedDevice's host null, while its device end keeps recording
        // into received.
        return std::move(it->second->host);
    });
    int found = -1;
    QObject::connect(&search, &DeviceSearch::finished, [&](int n) { found = n; });
    search.run();
    ASSERT_TRUE(wait_until([&] { return found >= 0; }));
    EXPECT_EQ(found, 6);
    EXPECT_EQ(search.listed(), (QList<int>{5, 6}));
    // Sixteen zero bytes reach the selected device after the search; port 5 receives none.
    EXPECT_TRUE(byNumber[6]->received.endsWith(QByteArray(16, '\0'))) << "the found device is sent back to idle";
    EXPECT_FALSE(byNumber[5]->received.endsWith(QByteArray(16, '\0')));
}

} // namespace
} // namespace tv
