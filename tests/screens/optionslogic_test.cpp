// The options dialog's rules: what "Save" stores for each number box, and what the check
// boxes write into the settings and the report options.
#include "core/inifile.h"
#include "core/optiondata.h"
#include "core/protocoloptions.h"
#include "core/textfile.h"
#include "screens/optionslogic.h"
#include "support/tempdatafolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tv;
using Number = OptionsLogic::Number;

namespace {

// Reads the settings stored in the folder into a fresh TOptionData. The options logic starts from
// it, and the checks after a save use it.
TOptionData options_in(const test::TempDataFolder& folder)
{
    TOptionData o;
    load_settings(o, folder.programFolder());
    return o;
}

}

TEST(OptionsLogic, NumberBoxesStoreByTheirRules)
{
    // One typed text for one box, and the number save must store for it.
    struct Case {
        Number box;
        const char* typed;
        int stored;
    };
    // Each box has its own range and fallback. MaxPulse turns 250 into 200 and 50 into 70, and
    // stores 100 for text or an empty box. SystolicThreshold keeps 40 but stores 100 for 39 or
    // 101, and 50 for text. SvrLimit keeps 20 and stores 6 for 0, 21 or text. CompressionAfter
    // stores 14 for 9.5. RefreshMinutes stores 2 for 0 or text.
    const Case cases[] = {
        {Number::MaxPulse, "250", 200}, {Number::MaxPulse, "50", 70}, {Number::MaxPulse, "140", 140},
        {Number::MaxPulse, "fast", 100}, {Number::MaxPulse, "", 100},
        {Number::SystolicThreshold, "39", 100}, {Number::SystolicThreshold, "101", 100},
        {Number::SystolicThreshold, "40", 40}, {Number::SystolicThreshold, "x", 50},
        {Number::SvrLimit, "0", 6}, {Number::SvrLimit, "21", 6}, {Number::SvrLimit, "20", 20}, {Number::SvrLimit, "?", 6},
        {Number::CompressionAfter, "9", 9}, {Number::CompressionAfter, "9.5", 14},
        {Number::RefreshMinutes, "5", 5}, {Number::RefreshMinutes, "0", 2}, {Number::RefreshMinutes, "soon", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionsLogic::stored_number(c.box, QString::fromUtf8(c.typed)), c.stored)
            << static_cast<int>(c.box) << " '" << c.typed << "'";
}

TEST(OptionsLogic, SaveWritesTheClampedNumbersAndReadsBackTheSame)
{
    test::TempDataFolder folder;
    TOptionData o = options_in(folder);
    OptionsLogic logic(o);
    logic.setNumberText(Number::MaxPulse, QStringLiteral("250"));
    // These texts fall back by the rules above: "abc" to 50, 35 to 6 and "-" to 2. The 250 becomes
    // 200.
    logic.setNumberText(Number::SystolicThreshold, QStringLiteral("abc"));
    logic.setNumberText(Number::SvrLimit, QStringLiteral("35"));
    logic.setNumberText(Number::CompressionAfter, QStringLiteral("12"));
    logic.setNumberText(Number::RefreshMinutes, QStringLiteral("-"));
    ASSERT_TRUE(logic.save());
    // After save, the box's text is replaced by the number that was stored.
    EXPECT_EQ(logic.numberText(Number::MaxPulse), QStringLiteral("200")); // the box shows what was stored

    // The values are read back from the folder, so they are what save put on disk.
    const TOptionData back = options_in(folder);
    EXPECT_EQ(back.maxpulse, 200);
    EXPECT_EQ(back.sadlimit, 50);
    EXPECT_EQ(back.PreCapVal, 6);
    EXPECT_EQ(back.porog_k, 12);
    EXPECT_EQ(back.autorefreshv, 2);
}

TEST(OptionsLogic, ChecksWriteTheReportOptionsFileAndTheSettings)
{
    test::TempDataFolder folder;
    TOptionData o = options_in(folder);
    {
        OptionsLogic logic(o);
        EXPECT_TRUE(logic.checked("biologicalAge")); // the report options' defaults
        logic.setChecked("normalScale", true);
        ASSERT_TRUE(logic.save());
        // Byte 22 of the report options file carries the normal scale check.
        EXPECT_EQ(load_protocol_options(folder.programFolder()).bytes[22], 1);
    }
    OptionsLogic logic(o);
    EXPECT_TRUE(logic.checked("normalScale"));
    // slowmachine shows as checked only when the setting is exactly 1, so its built-in value 100
    // shows unchecked.
    EXPECT_FALSE(logic.checked("slowmachine")) << "the built-in 100 is not 1";
    logic.setChecked("normalScale", false);
    logic.setChecked("diagnosis", false);
    logic.setChecked("slowmachine", true);
    logic.setChecked("second_1", false);
    logic.setChecked("show", false);
    ASSERT_TRUE(logic.save());

    QFile file(protocol_options_path(folder.programFolder()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The report options file holds 23 bytes. After these changes bytes 22 and 10 are 0, and byte
    // 0 is still 1.
    ASSERT_EQ(bytes.size(), 23);
    EXPECT_EQ(bytes.at(22), 0);
    EXPECT_EQ(bytes.at(10), 0);
    EXPECT_EQ(bytes.at(0), 1);
    const ProtocolOptions back = load_protocol_options(folder.programFolder());
    EXPECT_FALSE(back.on(ProtocolOptions::NormalScale));
    EXPECT_TRUE(back.on(ProtocolOptions::BiologicalAge));

    // slowmachine and show are stored with the settings, not the report options. second_1 goes to
    // the config ini file, under Measure.
    const TOptionData settings = options_in(folder);
    EXPECT_EQ(settings.slowmachine, 1);
    EXPECT_EQ(settings.show, 0);
    const IniFile ini(folder.filePath(QStringLiteral("config")));
    EXPECT_EQ(ini.readInt(QStringLiteral("Measure"), QStringLiteral("second_1"), -1), 0);
}

TEST(OptionsLogic, NonLocalDatabaseFollowsTheRequisitesAwpType)
{
    test::TempDataFolder folder;
    TOptionData o = options_in(folder);
    OptionsLogic logic(o);
    // setChecked changes the options at once, before any save. With no armst file, checking
    // networking turns useawp on and leaves centralawp at 0.
    logic.setChecked("networking", true);
    EXPECT_EQ(o.networking, 1);
    EXPECT_EQ(o.useawp, 1);
    EXPECT_EQ(o.centralawp, 0);

    // Once armst's first line is "Central AWP", the same check also sets centralawp and
    // autorecount.
    ASSERT_TRUE(write_text_file(folder.filePath(QStringLiteral("system/armst")), QStringLiteral("Central AWP\nOrdinary AWP")));
    logic.setChecked("networking", true);
    EXPECT_EQ(o.centralawp, 1);
    EXPECT_EQ(o.autorecount, 1);

    // Unchecking networking clears all four values, whatever armst says.
    logic.setChecked("networking", false);
    EXPECT_EQ(o.networking, 0);
    EXPECT_EQ(o.useawp, 0);
    EXPECT_EQ(o.centralawp, 0);
    EXPECT_EQ(o.autorecount, 0);
}

TEST(OptionsLogic, PortTypeLanguageAndModes)
{
    test::TempDataFolder folder;
    TOptionData o = options_in(folder);
    OptionsLogic logic(o);
    logic.setPortType(2);
    EXPECT_EQ(o.devtype, 2);
    // A port type outside the four listed is ignored, so devtype keeps the 2 set before.
    logic.setPortType(7);
    EXPECT_EQ(o.devtype, 2) << "only the four listed types";
    EXPECT_FALSE(logic.setLanguage(1)) << "Russian is already the language";
    // After one toggle each, Domestic and VP reach the file as 1.
    logic.toggleDomestic();
    logic.toggleVp();
    ASSERT_TRUE(logic.save());
    const TOptionData back = options_in(folder);
    EXPECT_EQ(back.devtype, 2);
    EXPECT_EQ(back.Domestic, 1);
    EXPECT_EQ(back.VP, 1);

    // A port away from its number's standard place is kept by its path.
    logic.choosePort({66, QStringLiteral("/dev/serial/by-id/usb-cuff"), {}, true});
    // Port 66 given a path other than its standard one keeps that path. Given PortMap's own path
    // for 66, the path is cleared and only the number remains.
    EXPECT_EQ(o.Port, 66);
    EXPECT_EQ(o.PortPath, QStringLiteral("/dev/serial/by-id/usb-cuff"));
    logic.choosePort({66, PortMap::pathOf(66), {}, true});
    EXPECT_TRUE(o.PortPath.isEmpty());
    // currentPortIndex finds the entry for the current port, 66, at index 1 of the list given.
    EXPECT_EQ(logic.currentPortIndex({{1, PortMap::pathOf(1), {}, false}, {66, PortMap::pathOf(66), {}, true}}), 1);
}
