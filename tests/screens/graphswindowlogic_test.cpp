// The graphs window's rules: the print list, the line-properties file, hints, the results
// panel and deletion from the database and the loaded array.
#include "analysis/parametertable.h"
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "screens/distributionwindowlogic.h"
#include "screens/graphswindowlogic.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// Builds an array of n loaded measurements of patient p: SBP 120 + i, CO 4.25 + i, ids from m0,
// numbers from 1 and dates from 01.02.2026 one day apart. Only the first is At rest. Statistics
// are computed against an empty set, so Loaded(9) has SBP 120 to 128.
TStatArray Loaded(int n)
{
    std::vector<StatSource> listed;
    for (int i = 0; i < n; ++i) {
        StatSource s;
        s.values[kSBP] = 120 + i;
        s.values[kCO] = 4.25 + i;
        s.entry.idM = "m" + std::to_string(i);
        s.entry.patientKey = "p";
        s.entry.measno = i + 1;
        s.entry.dateText = "0" + std::to_string(i + 1) + ".02.2026";
        s.entry.time = "10:00";
        s.entry.conditions = i == 0 ? "At rest" : "";
        listed.push_back(s);
    }
    TStatArray a = FillStatArray(listed, {});
    ComputeStatistics(a, TMMax{});
    return a;
}

class GraphsWindowLogicTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // The factory files supply the default line properties that apply while system/grb is
        // absent.
        install_factory_files(folder.path());
    }
    // The bytes of system/grb, or empty if it can't be opened.
    QByteArray linesFile()
    {
        QFile f(options.programFolder + QStringLiteral("system/grb"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(GraphsWindowLogicTest, PrintListKeepsFiveInListOrderInTheSettings)
{
    GraphsWindowLogic logic(db.get(), options, Loaded(3), TMMax{}, 40, TPatient{});
    EXPECT_TRUE(logic.checked().isEmpty()); // the defaults -1 are no parameter
    for (const int p : {kHR, kSBP, kCO, kDBP, kSVR})
        EXPECT_TRUE(logic.setChecked(p, true));
    EXPECT_FALSE(logic.setChecked(kFS, true)); // the sixth is unchecked again
    EXPECT_FALSE(logic.isChecked(kFS));
    // checked and options.print follow list order, not click order.
    EXPECT_EQ(logic.checked(), (QList<int>{kSBP, kDBP, kHR, kCO, kSVR}));
    EXPECT_EQ(options.print, (std::array<int, 5>{kSBP, kDBP, kHR, kCO, kSVR}));
    // Unchecking HR moves the rest up and pads the end with -1. The settings are saved at once, as
    // the reread shows.
    logic.setChecked(kHR, false);
    TOptionData reread;
    load_settings(reread, options.programFolder);
    EXPECT_EQ(reread.print, (std::array<int, 5>{kSBP, kDBP, kCO, kSVR, -1}));

    // The marked columns go into the panes and onto the list; a new window starts from it.
    GraphsWindowLogic again(db.get(), reread, Loaded(3), TMMax{}, 40, TPatient{});
    // activate fills panes 0 and 1, leaves pane 2 at -1, and puts BPp on the print list at its
    // list position.
    again.activate({kBPp, kHR});
    EXPECT_EQ(again.paneParameter(0), kBPp);
    EXPECT_EQ(again.paneParameter(1), kHR);
    EXPECT_EQ(again.paneParameter(2), -1);
    EXPECT_EQ(again.checked(), (QList<int>{kSBP, kDBP, kBPp, kCO, kSVR})); // five: HR left out
}

TEST_F(GraphsWindowLogicTest, LinePropertiesLiveInTheirBinaryFile)
{
    GraphsWindowLogic logic(db.get(), options, Loaded(3), TMMax{}, 40, TPatient{});
    // Without a file of its own the factory defaults are used.
    const GraphLineRecord factoryGraph = logic.lines()[1][kGraphObject];
    EXPECT_EQ(factoryGraph.colour, 0x00800000u);
    // Setting one line writes the whole file at once.
    logic.setLine(1, kTrendObject, GraphLineRecord{0x00123456u, 3, 0, 7});
    const QByteArray bytes = linesFile();
    // 108 bytes is nine 12-byte records, three objects for each of three panes, so pane index 1,
    // object index 2 is record 1 × 3 + 2 = 5.
    ASSERT_EQ(bytes.size(), 108);
    // Pane 2, object 3: record 5, colour little-endian 0x00BBGGRR, style, pen mode, width.
    EXPECT_EQ(bytes.mid(5 * 12, 12), QByteArray::fromHex("563412000300000007000000"));

    // Out-of-range values are brought into range; a damaged file is not read.
    GraphLineTable t{};
    QByteArray odd = bytes;
    // Byte 4 is record 0's style and byte 8 its width; 9 comes back as 4 and 40 as 10.
    odd[4] = 9;
    odd[8] = 40;
    ASSERT_TRUE(decode_graph_lines(odd, t));
    EXPECT_EQ(t[0][0].style, 4);
    EXPECT_EQ(t[0][0].width, 10);
    // A file shorter than 108 bytes is rejected.
    EXPECT_FALSE(decode_graph_lines(bytes.left(100), t));

    GraphsWindowLogic reopened(db.get(), options, Loaded(3), TMMax{}, 40, TPatient{});
    // The new window reads the file the first one wrote.
    EXPECT_EQ(reopened.lines()[1][kTrendObject].colour, 0x00123456u);
    // Restoring pane 1 rewrites the file, which then equals the encoded table.
    reopened.restoreDefaults(1);
    EXPECT_EQ(reopened.lines()[1][kTrendObject].colour, 0x00008C00u);
    EXPECT_EQ(linesFile(), encode_graph_lines(reopened.lines()));

    // Unreadable text gives degree 2; " 3" is trimmed and taken.
    reopened.setPolyDegree(QStringLiteral("x"));
    EXPECT_EQ(options.poly, 2);
    reopened.setPolyDegree(QStringLiteral(" 3"));
    EXPECT_EQ(options.poly, 3);
}

TEST_F(GraphsWindowLogicTest, HintsResultsAndDeletion)
{
    // Rows for m0 and m1, the ids Loaded(2) uses, so deleting a loaded measurement also removes
    // its database row.
    raw(QStringLiteral("INSERT INTO admeas SET id='p', id_m='m0', d_m='2026-02-01', time='10:00', maxk=120"));
    raw(QStringLiteral("INSERT INTO admeas SET id='p', id_m='m1', d_m='2026-02-02', time='10:00', maxk=121"));
    GraphsWindowLogic logic(db.get(), options, Loaded(2), TMMax{}, 40, TPatient{});
    // With pane index 1 the hint is the conditions alone; index 0 adds the number as well.
    EXPECT_EQ(logic.hint(1, 0), QStringLiteral("At rest"));
    EXPECT_EQ(logic.currentMeasurement(), -1); // only pane 1 chooses
    EXPECT_EQ(logic.hint(0, 0), QStringLiteral("№ 1 At rest"));
    EXPECT_EQ(logic.currentMeasurement(), 0);
    // Measurement 1 is the second one: number 2, with its date text and time.
    EXPECT_EQ(logic.resultsHeading(1), QStringLiteral("№2, 02.02.2026 10:00"));
    const QStringList lines = logic.resultsLines(0);
    ASSERT_EQ(lines.size(), kParameterCount);
    EXPECT_EQ(lines[kSBP], QStringLiteral("SBP: 120"));
    EXPECT_EQ(lines[kCO], QStringLiteral("CO: 4.2")); // halves to the even tenth
    // A parameter with no value shows an asterisk.
    EXPECT_EQ(lines[kBA], QStringLiteral("BA : *"));

    // Deleting index 0 removes row m0 and drops it from the array, leaving SBP 121 alone in the
    // statistics.
    ASSERT_TRUE(logic.deleteMeasurement(0));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id_m='m0'")).toInt(), 0);
    ASSERT_EQ(logic.statistics().size(), 1);
    EXPECT_EQ(logic.statistics().recs[kSBP].values, (std::vector<double>{121}));
    EXPECT_TRUE(logic.deletedAny());
    // The last one loaded stays.
    EXPECT_FALSE(logic.deleteMeasurement(0));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 1);
}

TEST(DistributionWindowLogic, ChoosingAndCalculatingWithTheirMessages)
{
    // Nine measurements give SBP 120 to 128, with mean 124.
    const TStatArray a = Loaded(9);
    DistributionWindowLogic logic(a);
    logic.choose(kSBP);
    EXPECT_EQ(logic.minText(), QStringLiteral("120"));
    EXPECT_EQ(logic.maxText(), QStringLiteral("128"));
    EXPECT_EQ(logic.meanText(), QStringLiteral("124"));
    // From and till are the mean minus and plus sigma, rounded: 124 − 2.58 = 121.42 and 124 + 2.58
    // = 126.58.
    EXPECT_EQ(logic.fromText(), QStringLiteral("121")); // sigma 2.58
    EXPECT_EQ(logic.tillText(), QStringLiteral("127"));

    struct Case {
        const char* classes;
        const char* from;
        const char* till;
        QString message;
    };
    const QString notANumber = QStringLiteral("Корректно введите число классов");
    const QString outOfRange = QStringLiteral("Введите число классов, меньшее 30 и большее нуля");
    const QString failed = QStringLiteral("Не удалось рассчитать показатели. Попробуйте изменить количество интервалов");
    // Non-numeric text and 30 or -1 each get their own message. 0 gets past those checks, but the
    // calculation fails. 5 gives no message.
    const Case cases[] = {
        {"five", "121", "127", notANumber}, {"30", "121", "127", outOfRange}, {"-1", "121", "127", outOfRange},
        {"0", "121", "127", failed},        {"5", "121", "127", QString()},
    };
    for (const Case& c : cases) {
        const auto o = logic.calculate(QLatin1String(c.classes), QLatin1String(c.from), QLatin1String(c.till));
        EXPECT_EQ(o.message, c.message) << c.classes;
    }
    // Unreadable bounds fall back to the minimum and maximum.
    const auto o = logic.calculate(QStringLiteral("5"), QStringLiteral("?"), QString());
    // Here the fallbacks are 120 and 128, the SBP extremes of Loaded(9).
    EXPECT_DOUBLE_EQ(o.from, 120);
    EXPECT_DOUBLE_EQ(o.till, 128);
    EXPECT_TRUE(o.result.ok);
    // verdict is static and turns the result alone into its text.
    EXPECT_EQ(DistributionWindowLogic::verdict(o.result),
              QStringLiteral("Difference with normal distribution is non-significant (P=0.95)"));
}

} // namespace
