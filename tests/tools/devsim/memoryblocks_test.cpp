/*
 * Drives the simulated device's memory command handler with frames built by BlockFrame and checks
 * each reply's byte layout against a two-patient DeviceMemory: ids and names split over several
 * frames, stored readings in blocks or as a raw stream, the seven-frame patient load, and the
 * deletion, clock, server and key commands. The handler works on the DeviceMemory it was given, so
 * edits to mem show in later replies and stored or deleted patients show in mem. The last test
 * goes through ScriptedClient for checksum rejection and the inter-byte time-out.
 */
#include "scriptedclient.h"

#include "devsim/blockframe.h"
#include "devsim/devicememory.h"
#include "devsim/memoryblockhandler.h"

#include <gtest/gtest.h>

namespace tv::devsim {
namespace {

using test::ScriptedClient;
using test::pump;

// Reads a byte as 0 to 255; char may be signed, so bytes above 0x7F would otherwise compare as
// negative.
int u8(const QByteArray& b, int i)
{
    return static_cast<unsigned char>(b[i]);
}

// Two patients; the first has a 30-character id, a 28-character name and two measurements.
DeviceMemory twoPatients()
{
    // The id is exactly 30 characters and the name exactly 28, the full widths the record parts
    // split, so padding cannot hide a wrong split; the negative scale shows the sign survives.
    DeviceMemory mem;
    mem.scale100 = -947712;
    mem.zeroOffset = 0x00123456;
    DevicePatient a;
    a.id = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    a.name = "Ivanova Anna Petrovna Smirno";
    a.height = 168;
    a.weight = 61;
    a.sex = 2;
    a.birthDayNumber = 25000;
    a.alarm = {91, 141, 51, 91, 52, 101};
    a.critical = {81, 181, 41, 111, 42, 131};
    a.awp = "AWP0000000013";
    for (int m = 0; m < 2; ++m) {
        StoredMeasurement sm;
        // 29 characters plus the index digit make a 30-character id, read back in parts of 14, 14
        // and 2.
        sm.id = QByteArray("MEASUREMENT-ID-0123456789ABCD") + QByteArray::number(m);
        sm.time = QDateTime(QDate(2026, 3, 9), QTime(14, 5 + m));
        sm.rate = 27;
        sm.controlMark = m == 0 ? 0 : 128;
        for (int i = 0; i < 7; ++i)
            sm.readings.push_back(i % 2 ? -1000 * i : 0x01020304 + i);
        a.measurements.push_back(sm);
    }
    DevicePatient b;
    b.id = "P2";
    b.name = "Short";
    mem.patients = {a, b};
    return mem;
}

// Expects exactly one reply; with none it returns sixteen zero bytes so the following byte checks
// fail instead of reading an empty list.
QByteArray only(const BlockOutcome& o)
{
    EXPECT_EQ(o.replies.size(), 1);
    return o.replies.isEmpty() ? QByteArray(16, '\0') : o.replies.first();
}

TEST(MemoryBlocks, EveryAnsweredCommandRepliesWithItsCodeAndAValidChecksum)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);
    struct Case { QByteArray frame; int replyCode; };
    const Case cases[] = {
        {BlockFrame::make(0x19), 0x19},       {BlockFrame::make(0x11, {0, 0}), 0x11},
        {BlockFrame::make(0x07), 0x07},       {BlockFrame::make(0x04, {4}), 0x04},
        {BlockFrame::make(0x08, {1, 3}), 0x08}, {BlockFrame::make(0x03, {1, 2}), 0x03},
        {BlockFrame::make(0x10, {2, 2}), 0x10}, {BlockFrame::make(0x02, {0, 1}), 0x02},
    };
    for (const Case& c : cases) {
        const QByteArray r = only(h.handle(c.frame));
        ASSERT_EQ(r.size(), 16);
        EXPECT_EQ(u8(r, 0), c.replyCode) << "command " << u8(c.frame, 0);
        EXPECT_TRUE(BlockFrame::isValid(r)) << "command " << u8(c.frame, 0);
    }
    // Commands that change the device answer nothing.
    for (const QByteArray& f : {BlockFrame::make(0x0A, {0xEA, 0x07, 1, 2, 3, 4, 5}), BlockFrame::make(0x0B, {1}),
                                BlockFrame::make(0x16, {3}), BlockFrame::make(0x0F)})
        EXPECT_TRUE(h.handle(f).replies.isEmpty()) << "command " << u8(f, 0);
}

TEST(MemoryBlocks, PresenceCalibrationAndDirectorySizeLayouts)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);

    const QByteArray presence = only(h.handle(BlockFrame::make(0x19)));
    EXPECT_EQ(u8(presence, 1), 1);

    // Stored-reading calibration: least significant byte first, unlike the live reply.
    const QByteArray cal = only(h.handle(BlockFrame::make(0x11, {0, 0})));
    EXPECT_EQ(BlockFrame::le32(cal, 1), -947712);
    EXPECT_EQ(BlockFrame::le32(cal, 5), 0x00123456);
    EXPECT_EQ(u8(cal, 5), 0x56);

    // Patient count, low byte first; clearing mem changes the next answer because the handler
    // reads the same DeviceMemory.
    EXPECT_EQ(BlockFrame::le16(only(h.handle(BlockFrame::make(0x07))), 1), 2);
    mem.patients.clear();
    EXPECT_EQ(BlockFrame::le16(only(h.handle(BlockFrame::make(0x07))), 1), 0);
}

TEST(MemoryBlocks, DirectoryFramesSplitTheIdThirteenFourteenThree)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);
    // Three directory frames per patient: frame 0 holds the measurement count at byte 1 and the
    // first 13 id bytes, the next two hold 14 and 3, and the byte after them is zero.
    const QByteArray f0 = only(h.handle(BlockFrame::make(0x04, {0})));
    const QByteArray f1 = only(h.handle(BlockFrame::make(0x04, {1})));
    const QByteArray f2 = only(h.handle(BlockFrame::make(0x04, {2})));
    EXPECT_EQ(u8(f0, 1), 2); // stored measurements
    EXPECT_EQ(f0.mid(2, 13) + f1.mid(1, 14) + f2.mid(1, 3), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
    EXPECT_EQ(u8(f2, 4), 0);

    // Patient 2 starts at frame 3; its short id is padded with zeros.
    const QByteArray g0 = only(h.handle(BlockFrame::make(0x04, {3})));
    EXPECT_EQ(u8(g0, 1), 0);
    EXPECT_EQ(g0.mid(2, 3), QByteArray("P2\0", 3));
}

TEST(MemoryBlocks, PatientRecordPartsLayout)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);
    QList<QByteArray> part;
    for (int k = 0; k <= 6; ++k)
        part.append(only(h.handle(BlockFrame::make(0x08, {1, static_cast<std::uint8_t>(k)}))));

    // Part 0 holds height, weight and sex at bytes 1 to 3 and the birth day number at byte 4.
    EXPECT_EQ(u8(part[0], 1), 168);
    EXPECT_EQ(u8(part[0], 2), 61);
    EXPECT_EQ(u8(part[0], 3), 2);
    EXPECT_EQ(BlockFrame::le16(part[0], 4), 25000); // low byte first here
    EXPECT_EQ(part[0].mid(6, 6), QByteArray("\x5b\x8d\x33\x5b\x34\x65"));
    // The id runs 14 + 14 + 2 over parts 1 to 3, and the name starts at byte 3 of that same part
    // 3, running 12 + 14 + 2.
    EXPECT_EQ(part[1].mid(1, 14) + part[2].mid(1, 14) + part[3].mid(1, 2), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
    EXPECT_EQ(part[3].mid(3, 12) + part[4].mid(1, 14) + part[5].mid(1, 2), QByteArray("Ivanova Anna Petrovna Smirno"));
    EXPECT_EQ(part[5].mid(3, 6), QByteArray("\x51\xb5\x29\x6f\x2a\x83"));
    EXPECT_EQ(part[6].mid(1, 13), QByteArray("AWP0000000013"));
}

TEST(MemoryBlocks, MeasurementHeaderIdAndReadingsBothWays)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);
    const StoredMeasurement& sm = mem.patients[0].measurements[1];

    // Header of the second measurement of the first patient: reading count 7 at byte 1, control
    // mark 128 at 6, year 2026 low byte first at 7, then month 3, day 9, hour 14, minute 5 + 1 and
    // rate 27.
    const QByteArray head = only(h.handle(BlockFrame::make(0x03, {1, 2})));
    EXPECT_EQ(BlockFrame::le16(head, 1), 7);
    EXPECT_EQ(u8(head, 6), 128);
    EXPECT_EQ(BlockFrame::le16(head, 7), 2026);
    EXPECT_EQ(QList<int>({u8(head, 9), u8(head, 10), u8(head, 11), u8(head, 12), u8(head, 13)}),
              QList<int>({3, 9, 14, 6, 27}));

    QByteArray id;
    for (int k = 1; k <= 3; ++k)
        id += only(h.handle(BlockFrame::make(0x10, {static_cast<std::uint8_t>(k), 2}))).mid(1, k < 3 ? 14 : 2);
    EXPECT_EQ(id, sm.id);

    // Normal transfer: three readings per block, past the end zeros.
    std::vector<std::int32_t> got;
    // Seven readings fill blocks 0 and 1 and one slot of block 2; the two slots past the end read
    // as zero, hence the resize to nine.
    for (int b = 0; b <= 2; ++b) {
        const QByteArray r = only(h.handle(BlockFrame::make(0x02, {0, static_cast<std::uint8_t>(b)})));
        for (int i = 0; i < 3; ++i)
            got.push_back(BlockFrame::le32(r, 1 + 4 * i));
    }
    std::vector<std::int32_t> expected = sm.readings;
    expected.resize(9, 0);
    EXPECT_EQ(got, expected);

    // Fast transfer: the same readings as an unframed stream, four bytes each.
    const BlockOutcome fast = h.handle(BlockFrame::make(0x0C, {3, 2}));
    EXPECT_TRUE(fast.replies.isEmpty());
    ASSERT_EQ(fast.stream.size(), 4 * 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(BlockFrame::le32(fast.stream, 4 * i), sm.readings[static_cast<size_t>(i)]);

    // A measurement that does not exist gives an empty header.
    EXPECT_EQ(BlockFrame::le16(only(h.handle(BlockFrame::make(0x03, {2, 1}))), 1), 0);
}

// Builds the seven 0x01 frames of a patient load: a head with height, weight, sex and the birth
// day number high byte first, the name padded to 28 with spaces, the id padded to 30 with zeros,
// the last two id bytes followed by twelve more bytes, and the AWP text.
QList<QByteArray> loadFrames(const QByteArray& id, const QByteArray& name, int birth)
{
    const QByteArray paddedName = name.leftJustified(28, ' ');
    QByteArray fullId = id.leftJustified(30, '\0');
    auto frame = [](std::initializer_list<std::uint8_t> head, const QByteArray& text, int from, int count) {
        QByteArray f = BlockFrame::make(0x01, head);
        for (int i = 0; i < count; ++i)
            f[1 + static_cast<int>(head.size()) + i] = text[from + i];
        // Sealed after the text is written, so the frame is finished over its final bytes.
        BlockFrame::seal(f);
        return f;
    };
    return {
        BlockFrame::make(0x01, {175, 80, 1, static_cast<std::uint8_t>(birth >> 8), static_cast<std::uint8_t>(birth & 0xFF),
                                90, 140, 50, 90, 50, 100, 0, 3}),
        frame({}, paddedName, 0, 14),
        frame({}, paddedName, 14, 14),
        frame({}, fullId, 0, 14),
        frame({}, fullId, 14, 14),
        frame({}, fullId + QByteArray("\x50\xb4\x64\x8c\x3c\x5a\x82\xaa\x28\x6e\x32\x82", 12), 28, 14),
        frame({}, QByteArray("1001").leftJustified(14, ' '), 0, 13),
    };
}

TEST(MemoryBlocks, SevenLoadFramesStoreOnePatientThatReadsBackAsSent)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);
    const QList<QByteArray> frames = loadFrames("NEW-PATIENT-7", "Novak Jana", 0x6543);
    // The first six frames get no reply; only the seventh is acknowledged, with 1 at byte 0, and
    // the patient is appended third.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(h.handle(frames[i]).replies.isEmpty()) << "frame " << i + 1;
    const QByteArray ack = only(h.handle(frames[6]));
    EXPECT_EQ(u8(ack, 0), 1);
    EXPECT_TRUE(BlockFrame::isValid(ack));
    ASSERT_EQ(mem.patients.size(), 3u);

    const DevicePatient& p = mem.patients[2];
    EXPECT_EQ(p.id, QByteArray("NEW-PATIENT-7"));
    EXPECT_EQ(p.name, QByteArray("Novak Jana"));
    EXPECT_EQ(p.birthDayNumber, 0x6543); // sent high byte first
    EXPECT_EQ(p.transfersToAdd, 3);
    // The twelve bytes after the id alternate in pairs: critical takes bytes 0-1, 4-5 and 8-9,
    // norms 2-3, 6-7 and 10-11.
    EXPECT_EQ(p.critical, (std::array<int, 6>{0x50, 0xb4, 0x28, 0x6e, 0x32, 0x82}));
    EXPECT_EQ(p.norms, (std::array<int, 6>{0x64, 0x8c, 0x3c, 0x5a, 0x82, 0xaa}));
    // The space padding sent with the name and the AWP text is not kept.
    EXPECT_EQ(p.awp, QByteArray("1001"));
    // ...and the read-back part 0 gives the birth date low byte first.
    EXPECT_EQ(BlockFrame::le16(only(h.handle(BlockFrame::make(0x08, {3, 0}))), 4), 0x6543);

    // Loading the same id again refreshes the card instead of adding a patient.
    for (const QByteArray& f : loadFrames("NEW-PATIENT-7", "Novak Jana Maria", 0x6543))
        h.handle(f);
    EXPECT_EQ(mem.patients.size(), 3u);
    EXPECT_EQ(mem.patients[2].name, QByteArray("Novak Jana Maria"));
}

TEST(MemoryBlocks, InterruptedLoadIsForgottenAndAFullMemoryRefuses)
{
    DeviceMemory mem;
    MemoryBlockHandler h(mem);
    const QList<QByteArray> frames = loadFrames("X1", "A", 1);
    const QDateTime t0(QDate(2026, 12, 13), QTime(9, 0));
    for (int i = 0; i < 4; ++i)
        h.handle(frames[i], t0);
    h.handle(BlockFrame::make(0x19), t0); // another command breaks the sequence
    // These three frames no longer follow frame 1, so they are dropped without a reply.
    for (int i = 4; i < 7; ++i)
        EXPECT_TRUE(h.handle(frames[i], t0).replies.isEmpty());
    EXPECT_TRUE(mem.patients.empty());
    // Three frames are now pending; a second of silence forgets them too.

    mem.patients.resize(DeviceMemory::MaxPatients);
    for (size_t i = 0; i < mem.patients.size(); ++i)
        mem.patients[i].id = QByteArray::number(static_cast<int>(i));
    BlockOutcome last;
    // Two seconds later, so this is a fresh full sequence; the seventh reply carries 0 instead of
    // the acknowledgement 1.
    for (const QByteArray& f : frames)
        last = h.handle(f, t0.addSecs(2));
    EXPECT_EQ(u8(only(last), 0), 0);
    EXPECT_EQ(mem.patients.size(), static_cast<size_t>(DeviceMemory::MaxPatients));
}

TEST(MemoryBlocks, DeletionsClockServerParametersAndKeys)
{
    DeviceMemory mem = twoPatients();
    MemoryBlockHandler h(mem);
    // 0x0D empties patient 1's measurements; 0x0E removes the patient, moving P2 to the front;
    // 0x06 removes every patient.
    h.handle(BlockFrame::make(0x0D, {1}));
    EXPECT_TRUE(mem.patients[0].measurements.empty());
    h.handle(BlockFrame::make(0x0E, {1}));
    ASSERT_EQ(mem.patients.size(), 1u);
    EXPECT_EQ(mem.patients[0].id, QByteArray("P2"));
    h.handle(BlockFrame::make(0x0E, {5})); // no such patient
    EXPECT_EQ(mem.patients.size(), 1u);
    h.handle(BlockFrame::make(0x06));
    EXPECT_TRUE(mem.patients.empty());

    const QDateTime host(QDate(2026, 12, 13), QTime(10, 0, 0));
    // Year 2026 as 0xEA, 0x07 low byte first, then month, day, hour, minute, second; only the
    // offset from host, 90 seconds, is kept.
    h.handle(BlockFrame::make(0x0A, {0xEA, 0x07, 12, 13, 10, 1, 30}), host); // 2026-12-13 10:01:30
    EXPECT_EQ(mem.clockOffsetSeconds, 90);

    const QByteArray server = BlockFrame::make(0x0B, {2, 'h', 'o', 's', 't'});
    // The server frame is stored whole, keyed by its first argument byte.
    h.handle(server);
    EXPECT_EQ(mem.serverFrames[2], server);

    h.handle(BlockFrame::make(0x16, {2}));
    h.handle(BlockFrame::make(0x16, {4}));
    EXPECT_EQ(mem.keysPressed, (std::vector<int>{2, 4}));
}

TEST(MemoryBlocks, DeviceIgnoresABadChecksumAndAnswersTheRepeat)
{
    DeviceMemory mem = twoPatients();
    DeviceOptions options;
    ScriptedClient client(options, &mem);

    QByteArray bad = BlockFrame::make(0x07);
    // Changing the last byte breaks the checksum, and nothing comes back within 150 ms.
    bad[15] = static_cast<char>(bad[15] + 1);
    client.send(bad);
    EXPECT_TRUE(client.collect(150).isEmpty());

    // The intact repeat is answered with the patient count, so the bad frame left nothing behind.
    client.send(BlockFrame::make(0x07));
    const QByteArray r = client.take(16);
    ASSERT_EQ(r.size(), 16);
    EXPECT_EQ(u8(r, 0), 7);
    EXPECT_EQ(BlockFrame::le16(r, 1), 2);

    // A frame cut short is dropped after the inter-byte time-out and does not swallow the next one.
    client.send(BlockFrame::make(0x19).left(9));
    pump(std::chrono::milliseconds(CommandParser::InterByteTimeoutMs + 100)); // the line stays quiet past the time-out
    client.send(BlockFrame::make(0x19));
    const QByteArray p = client.take(16);
    ASSERT_EQ(p.size(), 16);
    EXPECT_EQ(u8(p, 0), 0x19);
    EXPECT_EQ(u8(p, 1), 1);
    // Nothing more arrives, so the nine leftover bytes were not joined with the new frame into
    // another reply.
    EXPECT_EQ(client.collect(100).size(), 0);
}

} // namespace
} // namespace tv::devsim
