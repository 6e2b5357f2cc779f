/*
 * Tests the data-server screen logic on a temporary program folder. It checks how the logic saves
 * its four fields into the options and, through the callback it is given, into the settings file.
 * It also checks how the logic lists the files waiting in its queue folder.
 */
#include "screens/dataserverlogic.h"

#include "core/optiondata.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tv;
using namespace tv::test;

TEST(DataServer, SavesTheFieldsWithThePortFallback)
{
    TempDataFolder folder;
    TOptionData options;
    options.programFolder = folder.programFolder();
    int saves = 0;
    // The callback counts the saves and writes the settings, so load_settings below reads what
    // each save produced; options.serverPort is checked apart from it.
    DataServerLogic logic(options, [&](const TOptionData& o) {
        ++saves;
        save_settings(o);
    });
    const struct {
        const char* typed;
        int stored;
    } ports[] = {{"8080", 8080}, {"77a", 7755}, {"", 7755}, {"-1", 7755}, {"70000", 7755}, {" 7000 ", 7000}};
    for (const auto& p : ports) {
        // The server name is stored trimmed, as gw.clinic, and the true flag as 1.
        logic.save({QStringLiteral(" gw.clinic "), QLatin1String(p.typed), QStringLiteral("internet.gsm"), true});
        EXPECT_EQ(options.serverPort, p.stored) << p.typed;
        TOptionData saved;
        load_settings(saved, options.programFolder);
        EXPECT_EQ(saved.serverPort, p.stored) << p.typed;
        EXPECT_EQ(saved.serverName, QStringLiteral("gw.clinic"));
        EXPECT_EQ(saved.serverApn, QStringLiteral("internet.gsm"));
        EXPECT_EQ(saved.serverAuto, 1);
    }
    EXPECT_EQ(saves, 6);
    // After six saves the fields hold the last port in its stored form, without the spaces.
    EXPECT_EQ(logic.fields().port, QStringLiteral("7000"));
}

TEST(DataServer, ListsWhatWaitsInTheQueueButNotFilesBeingWritten)
{
    TempDataFolder folder;
    TOptionData options;
    options.programFolder = folder.programFolder();
    DataServerLogic logic(options, {});
    // A queue folder that doesn't exist yet gives an empty list.
    EXPECT_TRUE(logic.queue().isEmpty()); // no folder yet
    ASSERT_TRUE(QDir().mkpath(logic.queueFolder()));
    // The .tmp file is left off the list, so two entries remain, each 14 bytes, the length of
    // <measurement/>.
    for (const char* name : {"20260506-0915-P1-M1.xml", "20260506-0916-P1-M2.xml", "20260506-0917-P1-M3.xml.tmp"}) {
        QFile f(logic.queueFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<measurement/>");
    }
    const auto files = logic.queue();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].size, 14);
    EXPECT_FALSE(DataServerLogic::sendingNotice().isEmpty());
}
