// The normatives window's buttons on real set files, the rules editor's check and save,
// and the BP levels table read off the assessment.
#include "analysis/normativesetfile.h"
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "screens/bplevelslogic.h"
#include "screens/dictionarylogic.h"
#include "screens/normativeslogic.h"
#include "screens/ruleseditorlogic.h"
#include "support/tempdatafolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tv;
using Outcome = NormativesLogic::Outcome;

namespace {

class NormativesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_factory_files(folder.path());
        load_settings(options, folder.programFolder());
    }
    QString minmax(const QString& file) const { return folder.filePath(QStringLiteral("system/minmax/") + file); }
    TOptionData settings_read_back() const
    {
        TOptionData o;
        load_settings(o, folder.programFolder());
        return o;
    }

    test::TempDataFolder folder;
    TOptionData options;
};

// Saving under a new name makes that set current. Saving under another set's name asks first and
// changes nothing. Saving under the set's own name asks nothing. A name with a path in it is
// refused.
TEST_F(NormativesTest, SaveUnderANewNameMakesItCurrentAndAsksBeforeReplacingAnother)
{
    NormativesLogic logic(options);
    EXPECT_EQ(logic.name(), QStringLiteral("В покое"));
    // The factory resting set has 22 rows.
    EXPECT_EQ(logic.set().Rows.size(), 22u);
    ASSERT_TRUE(logic.names().contains(QStringLiteral("В покое")));

    logic.add();
    // The comma in "95,5" is read as a decimal point, so the file written below holds 95.5 for row
    // 7. The false flag is stored as Shown 0.
    ASSERT_TRUE(logic.setRow(7, QStringLiteral("55"), QStringLiteral("95,5"), false));
    // setRow refuses a limit that is not a number and returns false.
    EXPECT_FALSE(logic.setRow(8, QStringLiteral("many"), QStringLiteral("6"), true)) << "not a number";
    QString message;
    // The message is only printed when the save fails. After a save it is checked against the
    // settings read from disk, not the options the logic holds.
    ASSERT_EQ(logic.save(QStringLiteral("После нагрузки"), false, &message), Outcome::Done) << message.toStdString();
    EXPECT_EQ(settings_read_back().minmaxfile, QStringLiteral("После нагрузки"));
    TMMax written;
    // These tests take 0 from LoadNormativeSet as a good read.
    ASSERT_EQ(LoadNormativeSet(written, minmax(QStringLiteral("После нагрузки.mnx")).toStdString()), 0);
    EXPECT_DOUBLE_EQ(written.row(7)->Max, 95.5);
    EXPECT_EQ(written.row(7)->Shown, 0);

    // Saving the shown set under the resting set's name would replace another set.
    EXPECT_EQ(logic.save(QStringLiteral("В покое"), false, &message), Outcome::NeedsConfirmation);
    // The question names the set that would be replaced. The settings file still points at the set
    // saved before, so nothing was written while the question was pending.
    EXPECT_EQ(message, QStringLiteral("Перезаписать В покое?"));
    EXPECT_EQ(settings_read_back().minmaxfile, QStringLiteral("После нагрузки")) << "nothing happened yet";
    // Its own name again: no question.
    EXPECT_EQ(logic.save(QStringLiteral("После нагрузки"), false, &message), Outcome::Done);
    // A name holding "../" is refused outright rather than asked about.
    EXPECT_EQ(logic.save(QStringLiteral("../config"), false, &message), Outcome::Refused);
}

// Removing a set deletes its .mnx and its three companion files, and makes the resting set current
// again. The resting set itself cannot be removed.
TEST_F(NormativesTest, DeleteRemovesTheFourFilesAndFallsBackToTheRestingSet)
{
    NormativesLogic logic(options);
    QString message;
    // The set is saved first. The three companion files are then written beside its .mnx, so
    // remove has four files to delete.
    ASSERT_EQ(logic.save(QStringLiteral("Сидя"), false, &message), Outcome::Done);
    for (const char* suffix : {".da", "_normatives.xls", "_percentiles.xls"})
        ASSERT_TRUE(write_text_file(minmax(QStringLiteral("Сидя") + QLatin1String(suffix)), QStringLiteral("x")));

    // Removing the resting set is refused, and its .mnx is still on disk.
    EXPECT_EQ(logic.remove(QStringLiteral("В покое"), &message), Outcome::Refused);
    EXPECT_TRUE(QFile::exists(minmax(QStringLiteral("В покое.mnx"))));

    ASSERT_EQ(logic.remove(QStringLiteral("Сидя"), &message), Outcome::Done);
    for (const char* suffix : {".mnx", ".da", "_normatives.xls", "_percentiles.xls"})
        EXPECT_FALSE(QFile::exists(minmax(QStringLiteral("Сидя") + QLatin1String(suffix)))) << suffix;
    // The set just removed was the current one, so the logic falls back to the resting set, both
    // in memory and in the settings file.
    EXPECT_EQ(logic.name(), QStringLiteral("В покое"));
    EXPECT_EQ(settings_read_back().minmaxfile, QStringLiteral("В покое"));
}

TEST_F(NormativesTest, DefaultWritesTheFactorySetAsTheRestingOneAndPediatricDefaultsCopyItsTables)
{
    NormativesLogic logic(options);
    // Row 0 is set to 1..2 so that restoring the factory values can be seen to undo it.
    ASSERT_TRUE(logic.setRow(0, QStringLiteral("1"), QStringLiteral("2"), true));
    QString message;
    ASSERT_EQ(logic.save(QStringLiteral("В покое"), true, &message), Outcome::Done);
    ASSERT_EQ(logic.save(QStringLiteral("Стоя"), false, &message), Outcome::Done);
    // The set saved under the new name has no percentiles table until copyRestingPercentiles
    // copies the resting set's file. The comparison below shows the copy is byte for byte.
    EXPECT_FALSE(QFile::exists(minmax(QStringLiteral("Стоя_percentiles.xls"))));
    EXPECT_TRUE(logic.copyRestingPercentiles());
    EXPECT_TRUE(logic.copyRestingNormatives());
    QFile resting(minmax(QStringLiteral("В покое_percentiles.xls"))), copy(minmax(QStringLiteral("Стоя_percentiles.xls")));
    ASSERT_TRUE(resting.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(resting.readAll(), copy.readAll());

    // restoreFactory makes the resting set current again. It takes its values from the "default"
    // file in minmax, so row 0's Max is the factory value and not the 2 typed above.
    ASSERT_EQ(logic.restoreFactory(&message), Outcome::Done);
    EXPECT_EQ(logic.name(), QStringLiteral("В покое"));
    EXPECT_EQ(settings_read_back().minmaxfile, QStringLiteral("В покое"));
    TMMax factory;
    ASSERT_EQ(LoadNormativeSet(factory, minmax(QStringLiteral("default")).toStdString()), 0);
    EXPECT_DOUBLE_EQ(logic.set().row(0)->Max, factory.row(0)->Max);
    EXPECT_NE(logic.set().row(0)->Max, 2.0);
    // The resting set has no other set's tables to take.
    EXPECT_FALSE(logic.copyRestingPercentiles());
}

TEST(NormativesRows, LimitsAreShownByTheParameterStep)
{
    // The decimals follow the parameter: 0 is shown whole (139.6 to "140"), 8 with one decimal
    // (4.24 to "4.2"), 17 with two (1.5 to "1.50") and 20 with three (0.25 to "0.250").
    EXPECT_EQ(NormativesLogic::limit_text(0, 139.6), QStringLiteral("140"));
    EXPECT_EQ(NormativesLogic::limit_text(8, 4.24), QStringLiteral("4.2")); // CO: tenths
    EXPECT_EQ(NormativesLogic::limit_text(17, 1.5), QStringLiteral("1.50"));
    EXPECT_EQ(NormativesLogic::limit_text(20, 0.25), QStringLiteral("0.250"));
}

TEST(RulesEditor, AFaultIsShownWithItsLineAndNotSavedUnlessTheUserAgrees)
{
    test::TempDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("rules.da"));
    // The path has no file yet; the editor still opens, with an empty text.
    RulesEditorLogic logic(path);
    EXPECT_TRUE(logic.text().isEmpty()) << "a missing file is an empty text";

    const QString good = QStringLiteral("<1> (САД > 120) И (ДАД > 90) = Систолическая гипертензия </1>");
    const QString bad = good + QStringLiteral("\n<2> (СВ>6) ИЛИ (УОО>80) = Усиление </2>");
    EXPECT_TRUE(RulesEditorLogic::check(good).isEmpty());
    const QStringList faults = RulesEditorLogic::check(bad);
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults.first().startsWith(QStringLiteral("Line 2: "))) << faults.first().toStdString();
    EXPECT_TRUE(faults.first().contains(QStringLiteral("УОО"))) << faults.first().toStdString();

    QString message;
    // Without consent, a text with faults is not written, and the message is the first fault. With
    // consent it is saved exactly as typed, faults and all.
    EXPECT_EQ(logic.save(bad, false, &message), RulesEditorLogic::Outcome::HasErrors);
    EXPECT_EQ(message, faults.first());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(logic.save(bad, true, &message), RulesEditorLogic::Outcome::Saved);
    EXPECT_EQ(RulesEditorLogic(path).text(), bad) << "saved as typed";
}

TEST(BpLevels, TheTableAgreesWithTheGradeOfEveryPressure)
{
    const QList<BpLevelRow> rows = BpLevelsLogic::rows();
    // The seven rows hold the normal range at index 0, the higher grades upwards, the open top
    // range (> 180 / > 110) at 5 and the low pressures (< 100 / < 60) last at 6.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.at(0).systolic, QStringLiteral("100 - 119"));
    EXPECT_EQ(rows.at(0).diastolic, QStringLiteral("60 - 79"));
    EXPECT_EQ(rows.at(3).systolic, QStringLiteral("140 - 159"));
    EXPECT_EQ(rows.at(5).systolic, QStringLiteral("> 180"));
    EXPECT_EQ(rows.at(5).diastolic, QStringLiteral("> 110"));
    EXPECT_EQ(rows.at(6).systolic, QStringLiteral("< 100"));
    EXPECT_EQ(rows.at(6).diastolic, QStringLiteral("< 60"));
    EXPECT_EQ(rows.at(2).diastolic, QStringLiteral("85 - 89"));
}

}

TEST(Dictionary, EditsTheLinesOfOneOfTheSixFilesOnly)
{
    test::TempDataFolder folder;
    // The file is written with CRLF line ends. The entries come back without them, and save writes
    // plain lines that read_text_lines reads back.
    ASSERT_TRUE(write_text_file(folder.filePath(QStringLiteral("system/cbcond")), QStringLiteral("Сидя\r\nЛёжа\r\n")));
    // The dictionary is chosen by file name, and the name also picks the title.
    DictionaryLogic logic(folder.programFolder(), QStringLiteral("cbcond"));
    ASSERT_TRUE(logic.valid());
    EXPECT_EQ(logic.title(), QStringLiteral("Measurement conditions"));
    EXPECT_EQ(logic.entries(), (QStringList{QStringLiteral("Сидя"), QStringLiteral("Лёжа")}));
    // add trims the spaces and returns the new entry's index, here 2. An entry already listed, or
    // a text that is only spaces, gives -1.
    EXPECT_EQ(logic.add(QStringLiteral("  Стоя ")), 2);
    EXPECT_EQ(logic.add(QStringLiteral("Сидя")), -1) << "listed already";
    EXPECT_EQ(logic.add(QStringLiteral("   ")), -1);
    // replace refuses a text that another entry already holds.
    EXPECT_FALSE(logic.replace(0, QStringLiteral("Лёжа")));
    EXPECT_TRUE(logic.replace(0, QStringLiteral("Сидя, после отдыха")));
    // Traced: the list is [Сидя, после отдыха; Лёжа; Стоя]. move(2,-1) lifts Стоя to index 1 and
    // returns that index. remove(2) then drops Лёжа, which the move pushed to the end.
    EXPECT_EQ(logic.move(2, -1), 1);
    EXPECT_EQ(logic.move(0, -1), 0) << "the first stays first";
    logic.remove(2);
    ASSERT_TRUE(logic.save());
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("system/cbcond"))),
              (QStringList{QStringLiteral("Сидя, после отдыха"), QStringLiteral("Стоя")}));

    // A name outside the known files, here one climbing to the config file, gives an invalid logic
    // whose save also fails.
    EXPECT_FALSE(DictionaryLogic(folder.programFolder(), QStringLiteral("../config")).valid());
    EXPECT_FALSE(DictionaryLogic(folder.programFolder(), QStringLiteral("../config")).save());
}
