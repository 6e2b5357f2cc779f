/*
 * Exercises SignalImportLogic on .sga signal files. The static reader splits a file into pairs of
 * little-endian 16-bit values. The window flow is checked step by step: choose a folder, analyse
 * the chosen file, rescale by a pressure maximum, search the scale for a wanted cardiac output,
 * and analyse the rest of the list into memo. The Folder fixture builds a temporary directory with
 * two fixture signals, a 10-byte file that is no signal, and a .txt file.
 */
#include "screens/signalimportlogic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace tv {
namespace {

QString fixture(const char* name)
{
    // TAVRIN_FIXTURES is a compile-time string literal, so the path is joined at compile time.
    return QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(name);
}

// A folder of signal files: two recorded measurements and a file that is no signal.
struct Folder
{
    QTemporaryDir dir;
    Folder()
    {
        QFile::copy(fixture("synthetic-adult.sga"), dir.filePath(QStringLiteral("a.sga")));
        QFile::copy(fixture("devsim-hypertensive.sga"), dir.filePath(QStringLiteral("c.sga")));
        QFile junk(dir.filePath(QStringLiteral("b.sga")));
        junk.open(QIODevice::WriteOnly);
        // b.sga sorts between the two real signals, so the rest of the list has to step over it.
        junk.write("0123456789");
        QFile other(dir.filePath(QStringLiteral("notes.txt")));
        // An empty .txt file, which the list leaves out.
        other.open(QIODevice::WriteOnly);
    }
};

TEST(SignalImportLogic, SignalFileOfTenBytesHasTwoSamples)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("x.sga")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Traced: 01 00 FE FF gives osc 1 and press -2, 02 00 FD FF gives 2 and -3, and the trailing
    // 03 00 is half a pair and yields no sample.
    f.write(QByteArray::fromHex("0100FEFF" "0200FDFF" "0300"));
    f.close();
    const auto pairs = SignalImportLogic::read_signal_file(f.fileName());
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].osc, 1);
    EXPECT_EQ(pairs[0].press, -2);
    EXPECT_EQ(pairs[1].osc, 2);
    EXPECT_EQ(pairs[1].press, -3);
    // A file that does not exist yields no pairs.
    EXPECT_TRUE(SignalImportLogic::read_signal_file(dir.filePath(QStringLiteral("missing.sga"))).empty());
}

TEST(SignalImportLogic, AnalysesScalesAndCountsTheRestOfTheList)
{
    Folder folder;
    SignalImportLogic logic;
    logic.setFolder(folder.dir.path());
    // Only .sga files are listed, in name order.
    ASSERT_EQ(logic.files(), QStringList({QStringLiteral("a.sga"), QStringLiteral("b.sga"), QStringLiteral("c.sga")}));

    ASSERT_TRUE(logic.analyse());
    const double output = logic.cardiacOutput();
    EXPECT_GT(output, 0.5);
    EXPECT_EQ(logic.outputField, QString::number(output, 'f', 3));
    const auto pairs = SignalImportLogic::read_signal_file(folder.dir.filePath(QStringLiteral("a.sga")));
    // After analysis, the scale field holds the last pressure sample of a.sga, the file the window
    // starts on.
    EXPECT_EQ(logic.scaleField, QString::number(pairs.back().press));

    // "Шкала" with the series' own maximum keeps the signal and its output.
    const int top = logic.lastResult().pressureMax;
    ASSERT_GT(top, 100);
    // Scaling to the series' own maximum gives a factor of 1.0.
    logic.scaleField = QString::number(top);
    ASSERT_TRUE(logic.scale());
    EXPECT_DOUBLE_EQ(logic.scaleFactor(), 1.0);
    EXPECT_NEAR(logic.cardiacOutput(), output, 1e-9);
    // A tenth more pressure changes the result.
    logic.scaleField = QString::number(top * 1.1);
    ASSERT_TRUE(logic.scale());
    // A maximum 1.1 times higher gives a factor of 1.1.
    EXPECT_NEAR(logic.scaleFactor(), 1.1, 1e-9);
    EXPECT_NE(logic.cardiacOutput(), output);

    // The rest of the list: the file that is no signal is skipped.
    logic.select(0);
    logic.analyseRest();
    ASSERT_EQ(logic.memo.size(), 1);
    EXPECT_TRUE(logic.memo[0].startsWith(QStringLiteral("c.sga  ")));
    // The memo line's value after the double blank has 4 decimals.
    EXPECT_EQ(logic.memo[0].section(QStringLiteral("  "), 1).section(QLatin1Char('.'), 1).size(), 4);
}

TEST(SignalImportLogic, OutputSearchStopsWhereItReachesTheWantedValue)
{
    Folder folder;
    SignalImportLogic logic;
    logic.setFolder(folder.dir.path());
    ASSERT_TRUE(logic.analyse());
    const int top = logic.lastResult().pressureMax;
    logic.scaleField = QString::number(top);
    ASSERT_TRUE(logic.scale());
    // The start is rounded to hundredths, the precision of the wanted value.
    const double start = std::round(logic.cardiacOutput() * 100.0) / 100.0;

    // Upwards and downwards from the same start.
    for (double wanted : {start + 0.2, start - 0.2}) {
        logic.scaleField = QString::number(top);
        ASSERT_TRUE(logic.scale());
        logic.outputField = QString::number(wanted, 'f', 2);
        logic.stepField = QStringLiteral("1");
        // The scale is reset to the series' maximum before each search, so both searches begin
        // from the same factor.
        logic.scaleField = QString::number(top);
        ASSERT_TRUE(logic.fitOutput()) << wanted;
        const long reached = std::lround(logic.cardiacOutput() * 100.0);
        const long target = std::lround(wanted * 100.0);
        // Going up, the search stops at or above the target; going down, at or below it.
        if (wanted > start)
            EXPECT_GE(reached, target);
        else
            EXPECT_LE(reached, target);
        // Within 50 hundredths of the target, which shows the search stopped near it rather than
        // running on.
        EXPECT_LT(std::abs(reached - target), 50) << "it went on past the wanted value";
    }

    // The stop box ends the search; a step that is not a positive number starts none.
    logic.scaleField = QString::number(top);
    logic.outputField = QStringLiteral("99");
    int steps = 0;
    // The callback is asked before each step and stops the search when it returns false; 99 is not
    // reached, so fitOutput reports failure after three calls.
    EXPECT_FALSE(logic.fitOutput([&steps] { return ++steps < 3; }));
    EXPECT_EQ(steps, 3);
    logic.stepField = QStringLiteral("0");
    EXPECT_FALSE(logic.fitOutput());
}

} // namespace
} // namespace tv
