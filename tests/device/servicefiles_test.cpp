/*
 * Checks the service-file helpers against real files in a temporary folder. It covers the paths
 * derived from a base folder and a timestamp, writing a .rec recording and reading it back byte
 * for byte, and how the reader handles short, damaged or out-of-range files. It also checks how
 * many samples the division files hold. Every reader failure is reported through a problem text
 * that starts with the file path.
 */
#include "device/servicefiles.h"

#include "core/textfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tv {
namespace {

// A fixed timestamp makes every expected folder and file name exact.
const QDateTime kNow(QDate(2026, 3, 7), QTime(9, 5, 4));

TEST(ServiceFiles, PathsUnderRecsWithDateFolderAndTimeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The date folder is day.month.year and the file name is hour_minute_second. The division base
    // gets the same single-slash path whether or not the folder ends in a slash.
    EXPECT_EQ(rec_file_path(dir.path(), kNow), dir.path() + "/recs/07.03.2026/09_05_04.rec");
    EXPECT_EQ(division_file_base(dir.path() + "/", kNow), dir.path() + "/recs/divv/07.03.2026/09_05_04");
}

TEST(ServiceFiles, RecFileLinesAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecFile rec;
    rec.started = QDateTime(QDate(2026, 3, 7), QTime(9, 3, 59));
    rec.written = kNow;
    rec.rate = 5;
    rec.zero_offset = -1234;
    rec.scale = 68.25;
    rec.readings = {100, -7, 8388607};
    const QString path = rec_file_path(dir.path(), kNow);
    ASSERT_TRUE(write_rec_file(path, rec));  // creates recs/ and the date folder

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The header lines are the time span, the reading count taken from readings.size() (3 here),
    // the rate, the zero offset and the scale. A marker line follows, then one reading per line,
    // all ending in CRLF.
    EXPECT_EQ(f.readAll(), QByteArray("07.03.2026 09:03:59 - 07.03.2026 09:05:04\r\n3\r\n5\r\n-1234\r\n68.25\r\n"
                                      "the adc data is below\r\n100\r\n-7\r\n8388607\r\n"));

    RecFile back;
    ASSERT_TRUE(read_rec_file(path, back));
    EXPECT_EQ(back.started, rec.started);
    EXPECT_EQ(back.written, rec.written);
    EXPECT_EQ(back.rate, 5);
    EXPECT_EQ(back.zero_offset, -1234);
    EXPECT_DOUBLE_EQ(back.scale, 68.25);
    EXPECT_EQ(back.readings, rec.readings);
}

TEST(ServiceFiles, RecFileCutShortOrDamaged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cut = dir.filePath("cut.rec");
    // Claims a million readings but holds two, then garbage: the two stay.
    ASSERT_TRUE(write_text_file(cut, "07.03.2026 09:03:59 - 07.03.2026 09:05:04\n10000\n3\n10\n70.5\n"
                                     "the adc data is below\n5\n6\nabc\n7\n"));
    RecFile rec;
    ASSERT_TRUE(read_rec_file(cut, rec));
    EXPECT_EQ(rec.readings, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(rec.zero_offset, 10);
    EXPECT_EQ(rec.count, 10000);

    const QString bad = dir.filePath("bad.rec");
    // A count that is not a number fails the read.
    ASSERT_TRUE(write_text_file(bad, "x - y\nmany\n3\n10\n70.5\nthe adc data is below\n5\n"));
    EXPECT_FALSE(read_rec_file(bad, rec));
    // Without the marker line the file is refused.
    ASSERT_TRUE(write_text_file(bad, "x - y\n1\n3\n10\n70.5\n5\n"));
    EXPECT_FALSE(read_rec_file(bad, rec));
    EXPECT_FALSE(read_rec_file(dir.filePath("missing.rec"), rec));
}

// Each case rewrites the same file. A refused case must name the field and its value after the
// "path: " prefix. An empty problem means the file must read.
TEST(ServiceFiles, HeaderValuesNoDeviceGivesAreRefusedByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString times = QStringLiteral("07.03.2026 09:03:59 - 07.03.2026 09:05:04");
    const auto header = [](const QString& t, const char* n, const char* rate, const char* offset, const char* scale) {
        return t + "\r\n" + n + "\r\n" + rate + "\r\n" + offset + "\r\n" + scale
            + "\r\nthe adc data is below\r\n1\r\n2\r\n";
    };
    const struct {
        QString text;
        const char* problem;  // empty: read
    } cases[] = {
        {header(times, "2", "30", "120000", "9477"), ""},
        {header(times, "2", "30", "-120000", "-9477"), ""},  // a reversed sensor
        {header(times, "2", "0", "0", "3300"), ""},
        {header(times, "2", "30", "120000", "0"), "scale 0 "},
        {header(times, "2", "30", "120000", "nan"), "scale nan "},
        {header(times, "2", "30", "120000", "inf"), "scale inf "},
        {header(times, "2", "30", "120000", "-inf"), "scale -inf "},
        {header(times, "2", "30", "120000", "1e308"), "scale 1e+308 "},
        {header(times, "2", "30", "120000", "2.5"), "scale 2.5 "},
        {header(times, "2", "30", "120000", "21474837"), "scale 21474837 "},
        {header(times, "2", "-1", "120000", "9477"), "compression rate -1 "},
        {header(times, "2", "256", "120000", "9477"), "compression rate 256 "},
        {header(times, "2", "30", "8388608", "9477"), "zero offset 8388608 "},
        {header(times, "2", "30", "-8388609", "9477"), "zero offset -8388609 "},
        {header(times, "-1", "30", "120000", "9477"), "reading count -1 "},
        {header(times, "130080", "30", "120000", "9477"), "reading count 130080 "},
        {header(times, "1", "30", "120000", "9477"), "holds more readings than its count 1"},
        {header("01.01.0001 00:00:00 - 01.01.0001 00:00:10", "2", "30", "120000", "9477"), "start time 01.01.0001"},
        {header("07.03.2026 09:03:59 - 31.12.9999 00:00:00", "2", "30", "120000", "9477"), "end time 31.12.9999"},
        {header("07.03.2026 09:05:04 - 07.03.2026 09:03:59", "2", "30", "120000", "9477"), "lies before the start"},
        {header("x - y", "2", "30", "120000", "9477"), "start time"},
    };
    const QString path = dir.filePath("h.rec");
    for (const auto& c : cases) {
        ASSERT_TRUE(write_text_file(path, c.text));
        RecFile rec;
        QString problem;
        const bool read = read_rec_file(path, rec, &problem);
        EXPECT_EQ(read, QByteArray(c.problem).isEmpty()) << c.text.toStdString() << problem.toStdString();
        if (!read) {
            EXPECT_TRUE(problem.startsWith(path + ": ")) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
        }
    }
}

// The number of lines written is count minus one, capped by each array's size. With {10,11,12,13}
// and count 4, three lines are written. With {10} and count 100, only "10" is written.
TEST(ServiceFiles, DivisionFilesHoldAllButTheLastSample)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = division_file_base(dir.path(), kNow);
    ASSERT_TRUE(write_division_files(base, {10, 11, 12, 13}, {-1, 0, 1, 2}, 4));
    EXPECT_EQ(read_text_lines(base + ".prs"), (QStringList{"10", "11", "12"}));
    EXPECT_EQ(read_text_lines(base + ".sgn"), (QStringList{"-1", "0", "1"}));
    // A recording shorter than its arrays claims is bounded by the arrays.
    ASSERT_TRUE(write_division_files(base, {10}, {1, 2, 3}, 100));
    EXPECT_EQ(read_text_lines(base + ".prs"), (QStringList{"10"}));
    // An empty base makes the write fail.
    EXPECT_FALSE(write_division_files(QString(), {}, {}, 0));
}

}  // namespace
}  // namespace tv
