// The requisites dialog's rules: what "Save" writes, what it refuses, and the password that
// never reaches the dialog.
#include "core/optiondata.h"
#include "core/reqs.h"
#include "core/textfile.h"
#include "screens/requisiteslogic.h"
#include "support/tempdatafolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tv;

TEST(Requisites, SaveWritesTheEightValuesTheListsAndTheSettings)
{
    test::TempDataFolder folder;
    TOptionData options;
    options.programFolder = folder.programFolder();
    TReqs before;
    // A password is saved before the logic opens, so the test can show that the logic never holds
    // it and that an empty box keeps it.
    before.password = QStringLiteral("s3cret-pass");
    ASSERT_TRUE(save_requisites(before, options.programFolder));

    RequisitesLogic logic(options);
    // The logic's requisites come with the password cleared.
    EXPECT_TRUE(logic.requisites.password.isEmpty());
    logic.requisites.nm = QStringLiteral("Regional Clinic");
    logic.requisites.armcode = QStringLiteral("CLINIC07");
    logic.additionalAwps = {QStringLiteral("AWP0002"), QStringLiteral("AWP0003")};
    logic.awpType = QStringLiteral("Central AWP");
    QString message;
    // save takes the new password as its first argument; an empty QString keeps the stored one.
    ASSERT_TRUE(logic.save(QString(), &message)) << message.toStdString();

    TReqs after;
    load_requisites(after, options.programFolder);
    EXPECT_EQ(after.nm, QStringLiteral("Regional Clinic"));
    EXPECT_EQ(after.armcode, QStringLiteral("CLINIC07"));
    EXPECT_EQ(after.password, QStringLiteral("s3cret-pass")); // an empty box keeps it
    EXPECT_EQ(after.inm, before.inm);
    // The req file ends up readable by neither its group nor others.
    EXPECT_EQ(QFile(folder.filePath(QStringLiteral("req"))).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions{});
    // The additional AWPs go to system/arms one per line and the type to the first line of
    // system/armst. The options get the AWPs as a comma list, and centralawp 1 for the central
    // type.
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("system/arms"))),
              (QStringList{QStringLiteral("AWP0002"), QStringLiteral("AWP0003")}));
    EXPECT_EQ(read_text_lines(folder.filePath(QStringLiteral("system/armst"))).value(0), QStringLiteral("Central AWP"));
    EXPECT_EQ(options.awps, QStringLiteral("AWP0002,AWP0003"));
    EXPECT_EQ(options.centralawp, 1);

    // A non-empty password argument replaces the stored password.
    ASSERT_TRUE(logic.save(QStringLiteral("new-pass"), &message));
    load_requisites(after, options.programFolder);
    EXPECT_EQ(after.password, QStringLiteral("new-pass"));
    // A new logic reads the AWP type back from armst.
    EXPECT_EQ(RequisitesLogic(options).awpType, QStringLiteral("Central AWP"));
}

TEST(Requisites, AwpCodeOfFiveToThirteenCharacters)
{
    test::TempDataFolder folder;
    TOptionData options;
    options.programFolder = folder.programFolder();
    RequisitesLogic logic(options);
    // Codes of 4, 14 and 0 characters are each refused with a message naming the 5-13 range, and
    // no req file is written. Five characters are accepted, and a null message pointer is allowed.
    for (const char* code : {"A001", "ABCDEFGHIJKLMN", ""}) {
        logic.requisites.armcode = QLatin1String(code);
        QString message;
        EXPECT_FALSE(logic.save(QString(), &message)) << code;
        EXPECT_TRUE(message.contains(QLatin1String("5-13"))) << code;
    }
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("req"))));
    logic.requisites.armcode = QStringLiteral("A0001");
    EXPECT_TRUE(logic.save(QString(), nullptr));
}
