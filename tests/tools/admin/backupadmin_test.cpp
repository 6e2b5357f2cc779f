// Backups from the command line, on the data folder's own private server (whose export
// folder is the data folder's system/arc), as a nightly job would run them.
#include "core/optiondata.h"
#include "admintool.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

namespace tv::test {

TEST(AdminBackups, BackupListRestoreAndReadTheRestoredDatabase)
{
    TempDataFolder home;
    ASSERT_TRUE(home.isValid());
    const AdminRun added = admin(home.path(), {QStringLiteral("add-patient"), QStringLiteral("--name"), QStringLiteral("Иванов И."),
                                               QStringLiteral("--birth"), QStringLiteral("1950-03-04"), QStringLiteral("--sex"),
                                               QStringLiteral("M"), QStringLiteral("--height"), QStringLiteral("180"),
                                               QStringLiteral("--weight"), QStringLiteral("80")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();

    const AdminRun made = admin(home.path(), {QStringLiteral("backup"), QStringLiteral("--name"), QStringLiteral("nightly-1")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.trimmed(), QStringLiteral("nightly-1"));
    // The same name again: the dumps exist, nothing is overwritten, the job fails.
    EXPECT_EQ(admin(home.path(), {QStringLiteral("backup"), QStringLiteral("--name"), QStringLiteral("nightly-1")}).exitCode, 1);

    const AdminRun listed = admin(home.path(), {QStringLiteral("backups")});
    ASSERT_EQ(listed.exitCode, 0);
    const QStringList lines = listed.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("nightly-1\t0\t1\t"))) << lines[1].toStdString();

    const AdminRun restored = admin(home.path(), {QStringLiteral("restore"), QStringLiteral("nightly-1"),
                                                  QStringLiteral("--into"), QStringLiteral("restored")});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(admin(home.path(), {QStringLiteral("restore"), QStringLiteral("nightly-1"), QStringLiteral("--into"),
                                  QStringLiteral("restored")})
                  .exitCode,
              1);

    // The workstation pointed at the restored database finds the patient there.
    TOptionData o;
    load_settings(o, home.path());
    o.Dbname_l = QStringLiteral("restored");
    ASSERT_TRUE(save_settings(o));
    const AdminRun patients = admin(home.path(), {QStringLiteral("patients")});
    ASSERT_EQ(patients.exitCode, 0) << patients.err.toStdString();
    EXPECT_TRUE(patients.out.contains(QStringLiteral("Иванов И."))) << patients.out.toStdString();
}

}
