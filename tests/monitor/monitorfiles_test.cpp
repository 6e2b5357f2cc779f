// The monitoring files: the channel record in its 888 bytes, the statistics files and the
// alarm filter's judgement.
#include "core/textfile.h"
#include "core/tparm.h"
#include "monitor/alarmfilter.h"
#include "monitor/channelstatistics.h"
#include "monitor/monitorchannel.h"
#include "support/tempdatafolder.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace tv;

namespace {

// Reads a signed 32-bit little-endian integer that starts at byte offset at. The caller must keep
// at + 4 inside the buffer, and the tests do this by checking the 888-byte size first.
int32_t int_at(const QByteArray& b, int at)
{
    return qFromLittleEndian<int32_t>(b.constData() + at);
}

// Takes eight little-endian bytes and copies their bits into a double through memcpy, so the
// comparison sees exactly the stored bit pattern rather than a converted value.
double double_at(const QByteArray& b, int at)
{
    const auto bits = qFromLittleEndian<quint64>(b.constData() + at);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray text_at(const QByteArray& b, int at)
{
    // Reads length-prefixed text: the byte at at holds the length and the text follows it. The
    // length is cast to uint8_t so that lengths from 128 to 255 stay positive. For "While in rest"
    // the prefix is 13 and the result is mid(at + 1, 13).
    return b.mid(at + 1, static_cast<uint8_t>(b.at(at)));
}

}

TEST(MonitorChannel, DefaultsSitAtTheirOffsets)
{
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 30));
    const QByteArray b = MonitorChannel::defaults(now).toBytes();
    // Every offset read below lies inside the record, so this size check must stop the test before
    // any of those reads.
    ASSERT_EQ(b.size(), 888);
    EXPECT_EQ(int_at(b, 0), 1);      // port
    EXPECT_EQ(int_at(b, 4), 1);      // USB
    EXPECT_EQ(int_at(b, 8), 30);     // rate
    EXPECT_EQ(double_at(b, 16), 2.0);
    EXPECT_EQ(text_at(b, 24), encode_cp1251(QStringLiteral("While in rest")));
    EXPECT_EQ(b.at(125), 1);
    EXPECT_EQ(int_at(b, 128), 1);
    EXPECT_EQ(int_at(b, 132), 3);
    EXPECT_EQ(int_at(b, 136), 0);
    EXPECT_EQ(int_at(b, 140), 1);
    EXPECT_EQ(int_at(b, 144), 7);
    const int table[] = {3, 4, 8, 9, 10, 11, 12, 13, 14, 18, 19};
    // Reads eleven consecutive ints from 148 through 188; the last ends at 192, just before the
    // zero checked at 196.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(int_at(b, 148 + 4 * i), table[i]) << i;
    EXPECT_EQ(int_at(b, 196), 0);
    EXPECT_EQ(int_at(b, 208), 0);
    EXPECT_EQ(b.at(212), 0);
    // Both doubles carry the day number of the moment passed to defaults, not of the current
    // clock.
    EXPECT_DOUBLE_EQ(double_at(b, 216), day_number(now));
    EXPECT_DOUBLE_EQ(double_at(b, 224), day_number(now));
    EXPECT_EQ(int_at(b, 240), 1);
    EXPECT_EQ(b.at(244), 0);         // no patient
    EXPECT_EQ(text_at(b, 728), encode_cp1251(QStringLiteral("While in rest")));
    EXPECT_EQ(int_at(b, 884), 0);
}

TEST(MonitorChannel, ARecordReadAndWrittenKeepsEveryByteUnusedOnesIncluded)
{
    // Random bytes everywhere, then valid values where the record reads them: whatever a
    // field does not use (padding, unused fields, text beyond its length) must come back.
    std::mt19937 rng(25);
    // The fixed seed 25 makes the random filler repeatable, so a failing byte index points at the
    // same value on every run.
    QByteArray b(888, '\0');
    for (char& c : b)
        c = static_cast<char>(rng() & 0xFF);
    auto put_int = [&b](int at, int32_t v) { qToLittleEndian<int32_t>(v, b.data() + at); };
    auto put_double = [&b](int at, double v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        qToLittleEndian<quint64>(bits, b.data() + at);
    };
    auto put_text = [&b](int at, const QByteArray& t) {
        // The length byte takes t.size() truncated to a char. put_text writes only the prefix and
        // the text, so the random bytes after the text stay in place and the round trip has to
        // keep them.
        b[at] = static_cast<char>(t.size());
        std::memcpy(b.data() + at + 1, t.constData(), static_cast<size_t>(t.size()));
    };
    put_double(16, 0.3);
    put_text(24, encode_cp1251(QStringLiteral("Лёжа")));
    // The record checks these three fields when it reads them; the next test shows an out-of-range
    // 99 at 140 reading as 0. An in-range 5 is therefore needed for these bytes to survive
    // unchanged.
    for (int at : {136, 140, 144})
        put_int(at, 5);
    put_double(216, 46000.53412);   // a moment that is no whole millisecond
    // seriesTime is expected at noon, which matches the .5 fraction of a day in this value rather
    // than the odd fraction at 216.
    put_double(224, 46000.5);
    put_text(244, "P17");
    put_text(275, encode_cp1251(QStringLiteral("Иванов Иван")));
    put_text(577, "/data/system/filters/high.f");
    put_text(728, encode_cp1251(QStringLiteral("В покое")));
    const MonitorChannel c = MonitorChannel::fromBytes(b);
    EXPECT_EQ(c.patientName, QStringLiteral("Иванов Иван"));
    EXPECT_EQ(c.patientId, QStringLiteral("P17"));
    EXPECT_EQ(c.conditions, QStringLiteral("Лёжа"));
    // Exact equality holds because the double is read back bit for bit from offset 16.
    EXPECT_EQ(c.interval, 0.3);
    EXPECT_EQ(c.seriesTime, QDateTime(QDate(2025, 12, 9), QTime(12, 0)));
    // A byte-for-byte match means the record keeps everything it does not parse and writes it back
    // in place.
    EXPECT_EQ(c.toBytes(), b);

    // A changed field changes only its own bytes.
    MonitorChannel changed = c;
    changed.patientName = QStringLiteral("Петров");
    changed.measurementsLeft = 4;
    const QByteArray after = changed.toBytes();
    for (int i = 0; i < 888; ++i) {
        // The new name takes its length byte plus six CP1251 bytes, 275 through 281. The rest of
        // the old eleven-byte name after 281 must stay as it was, so shortening a text never
        // clears its tail.
        const bool name = i >= 275 && i < 275 + 1 + encode_cp1251(QStringLiteral("Петров")).size();
        // measurementsLeft is the int at bytes 880 to 883.
        const bool left = i >= 880 && i < 884;
        if (!name && !left) {
            EXPECT_EQ(after.at(i), b.at(i)) << "byte " << i;
        }
    }
    EXPECT_EQ(MonitorChannel::fromBytes(after).patientName, QStringLiteral("Петров"));
    EXPECT_EQ(MonitorChannel::fromBytes(after).measurementsLeft, 4);
}

TEST(MonitorChannel, DamagedRecordsReadSafely)
{
    QByteArray b = MonitorChannel::defaults(QDateTime(QDate(2026, 1, 1), QTime(8, 0))).toBytes();
    qToLittleEndian<int32_t>(99, b.data() + 140);   // graph 2 out of range
    // The id field starts at 244 and the name at 275, which leaves 30 bytes after the length byte,
    // so a length of 250 must be clamped to at most 30.
    b[244] = static_cast<char>(250);                 // a length beyond the id field
    const MonitorChannel c = MonitorChannel::fromBytes(b);
    EXPECT_EQ(c.graphParameters[1], 0);
    EXPECT_LE(c.patientId.size(), 30);
    // Even port reads 0, although its bytes 0 to 3 lie inside the 100 bytes kept. A record shorter
    // than 888 bytes is therefore not read at all, rather than read in part.
    const MonitorChannel shortRecord = MonitorChannel::fromBytes(b.left(100));
    EXPECT_EQ(shortRecord.state, 0);
    EXPECT_FALSE(shortRecord.hasPatient());
    EXPECT_EQ(shortRecord.port, 0);
}

TEST(MonitorChannel, IntervalsAreRealDurations)
{
    const struct {
        double minutes;
        qint64 seconds;
    } cases[] = {{0.5, 30}, {0.3, 18}, {1, 60}, {15, 900}, {59.5, 3570}, {60, 3600}, {90, 5400}, {120, 7200},
                 {0.0125, 1}, {0, 0}, {-5, 0}};
    // Minutes become seconds rounded to the nearest second: 0.0125 minutes is 0.75 s and gives 1,
    // 0.3 gives 18, and zero or negative intervals give 0.
    for (const auto& c : cases) {
        MonitorChannel ch;
        ch.interval = c.minutes;
        EXPECT_EQ(ch.intervalSeconds(), c.seconds) << c.minutes;
    }
}

TEST(ChannelStatistics, FileLayoutAndReadingBack)
{
    test::TempDataFolder folder;
    const QString path = folder.programFolder() + QStringLiteral("p.sd");
    ChannelStatistics s(50);
    StatisticsEntry e;
    for (int p = 0; p < 22; ++p)
        e.values[static_cast<size_t>(p)] = 100 + p + (p == 8 ? 0.5 : 0);
    e.age = 56;
    e.conditions = QStringLiteral("Сидя");
    e.height = 178;
    e.patientKey = QStringLiteral("P1");
    e.date = 46000.25;
    e.time = QStringLiteral("06:00:00");
    e.patientName = QStringLiteral("Name");
    e.dateText = QStringLiteral("09.12.2025");
    e.weight = 80.5;
    s.append(e);
    // The second entry differs from the first only in value 0 and its time.
    e.values[0] = 130;
    e.time = QStringLiteral("06:15:00");
    s.append(e);
    ASSERT_TRUE(s.save(path));
    const QStringList lines = read_text_lines(path);
    // The file has two header lines, then a 13-line block for each entry under each of the 22
    // parameters: 2 + 22 * 2 * 13 = 574.
    ASSERT_GE(lines.size(), 2 + 22 * 2 * 13);
    // The header holds 21 and 1, which are one less than the 22 parameters and the two entries.
    EXPECT_EQ(lines.at(0), QStringLiteral("21"));
    EXPECT_EQ(lines.at(1), QStringLiteral("1"));
    // Parameter 0, value 0 then value 1; parameter 8 carries its fraction.
    EXPECT_EQ(lines.at(2), QStringLiteral("100"));
    EXPECT_EQ(lines.at(3), QStringLiteral("56"));
    EXPECT_EQ(lines.at(4), QStringLiteral("Сидя"));
    // Line positions inside an entry's block are 0 value, 1 age, 2 conditions, 5 date, 6 time and
    // 10 weight. The card fields repeat in every parameter's block.
    EXPECT_EQ(lines.at(7), QStringLiteral("46000.25"));
    EXPECT_EQ(lines.at(8), QStringLiteral("06:00:00"));
    EXPECT_EQ(lines.at(12), QStringLiteral("80.5"));
    // 2 + 13 is the second entry of parameter 0, and 2 + 8 * 2 * 13 = 210 is the first entry of
    // parameter 8.
    EXPECT_EQ(lines.at(2 + 13), QStringLiteral("130"));
    EXPECT_EQ(lines.at(2 + 8 * 2 * 13), QStringLiteral("108.5"));

    ChannelStatistics back(50);
    ASSERT_TRUE(back.load(path));
    ASSERT_EQ(back.count(), 2);
    // latest reads the newest entry and previous reads the one before it.
    EXPECT_EQ(back.latest(0), 130);
    EXPECT_EQ(back.previous(0), 100);
    EXPECT_EQ(back.latest(8), 108.5);
    EXPECT_EQ(back.last().conditions, QStringLiteral("Сидя"));
    EXPECT_EQ(back.last().time, QStringLiteral("06:15:00"));

    // A fixed-size array of older files: unused slots (all 0, no time) are no entries.
    QStringList older{QStringLiteral("21"), QStringLiteral("2")};
    for (int p = 0; p < 22; ++p)
        for (int j = 0; j < 3; ++j)
            older << (j == 0 ? QStringLiteral("7") : QStringLiteral("0")) << QStringLiteral("0") << QString()
                  << QStringLiteral("0") << QString() << QStringLiteral("0")
                  << (j == 0 ? QStringLiteral("10:00:00") : QString()) << QString() << QString() << QString()
                  << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
    ASSERT_TRUE(write_text_file(path, older.join(QLatin1Char('\n'))));
    ASSERT_TRUE(back.load(path));
    // Slots with zero values and no time are skipped, which leaves one entry whose every parameter
    // is 7.
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(back.latest(5), 7);

    // Truncated or missing files leave the statistics empty.
    ASSERT_TRUE(write_text_file(path, older.mid(0, 40).join(QLatin1Char('\n'))));
    EXPECT_FALSE(back.load(path));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(back.load(path + QStringLiteral("x")));
}

TEST(ChannelStatistics, CurrentValuesKeepTheLastFifty)
{
    ChannelStatistics s(50);
    // Appending 120 entries with capacity 50 keeps entries 71 through 120, so at(0), the oldest,
    // holds 120 - 50 + 1 = 71.
    for (int i = 1; i <= 120; ++i) {
        StatisticsEntry e;
        e.values[0] = i;
        s.append(e);
    }
    EXPECT_EQ(s.count(), 50);
    EXPECT_EQ(s.at(0).values[0], 71);
    EXPECT_EQ(s.latest(0), 120);
}

TEST(AlarmFilter, RowsAreJudgedAndFoldedLeftToRight)
{
    std::array<double, 22> v{};
    v[0] = 150;   // SBP
    v[1] = 95;    // DBP
    v[7] = 55;    // HR
    // Builds a TXFilter row from, in this order, the connector, the field index into v, the
    // operator code and the limit text.
    auto row = [](int connector, int field, int oper, const char* value) {
        return TXFilter{connector, field, oper, QString::fromLatin1(value)};
    };
    const struct {
        const char* what;
        QList<TXFilter> rows;
        bool matched;
        const char* text;
    } cases[] = {
        {"more", {row(0, 0, 0, "140")}, true, "SBP 150 > 140\n\r"},
        {"less", {row(0, 7, 1, "60")}, true, "HR 55 < 60\n\r"},
        {"equals", {row(0, 1, 2, "95")}, true, ""},
        {"not equal", {row(0, 1, 3, "95")}, false, ""},
        {"contains is never true", {row(0, 0, 4, "150")}, false, ""},
        {"a value that is no number", {row(0, 0, 0, "high")}, false, ""},
        {"a field that is no parameter", {row(0, 22, 0, "1")}, false, ""},
        {"blank connector ANDs", {row(0, 0, 0, "140"), row(0, 1, 0, "100")}, false, "SBP 150 > 140\n\r"},
        {"And connector ORs", {row(0, 0, 0, "160"), row(1, 1, 0, "90")}, true, "DBP 95 > 90\n\r"},
        {"a non-comparison ORs", {row(0, 0, 0, "160"), row(0, 1, 4, "9")}, false, ""},
        {"left to right", {row(0, 0, 0, "140"), row(2, 7, 0, "100"), row(0, 1, 1, "90")}, false, "SBP 150 > 140\n\r"},
        {"decimal comma", {row(0, 7, 1, "55,5")}, true, "HR 55 < 55.5\n\r"},
        {"no rows", {}, false, ""},
    };
    // In these cases, operators 0 and 1 compare greater and less and add a "name value op
    // limit\n\r" line when they hold. Operator 2 matches without text, 3 is not-equal, and 4 never
    // holds. A limit that is not a number, or field 22 past the 22 parameters, fails the row. Rows
    // fold left to right with the result so far, and text from rows that held stays even when the
    // whole filter fails.
    for (const auto& c : cases) {
        const AlarmJudgement j = judge_alarm_filter(c.rows, v);
        EXPECT_EQ(j.matched, c.matched) << c.what;
        EXPECT_EQ(j.text, QString::fromLatin1(c.text)) << c.what;
    }
}
