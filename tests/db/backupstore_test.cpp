/*
 * Checks backup and restore of a clinic database against a MySQL server the test starts itself.
 * The Backups fixture starts that server, points a Tdbform at it in local mode and opens a second
 * raw connection, used to fill tables and to read them back; tests then call make_backup,
 * restore_backup, list_backups and delete_backup and compare rows or files. A last test checks
 * only how a backup folder name is built from the settings and a date.
 */
#include "db/backupstore.h"
#include "db/privateserver.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace tv;
using namespace tv::test;

namespace {

// Every row of a table, every column, in key order: what a restore must give back.
QStringList all_rows(QSqlDatabase db, const QString& table)
{
    // Each row becomes one string of its columns joined by '|', with NULL spelled out and byte
    // columns as hex, so rows from two databases compare as text; ordering by the first two
    // columns gives the same order on both sides.
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1, 2")))
        << q.lastError().text().toStdString();
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            row << (v.isNull() ? QStringLiteral("NULL")
                               : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                     : v.toString());
        }
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

QByteArray awkward_bytes()
{
    QByteArray b;
    // 4000 bytes cycle through all 256 byte values fifteen and a half times.
    for (int i = 0; i < 4000; ++i)
        b += static_cast<char>(i % 256); // tabs, line feeds, backslashes and zero bytes among them
    return b;
}

}

// A server of the test's own whose export folder is the data folder's system/arc, as the
// workstation's private server has it.
class Backups : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_application();
        ASSERT_TRUE(folder.isValid());
        QString error;
        // The server's data lives in the temporary folder's system subfolder, so each test gets a
        // fresh server with its own export folder.
        server = start_test_server(folder.filePath(QStringLiteral("system")), info, &error);
        ASSERT_NE(server, nullptr) << error.toStdString();
        options.programFolder = folder.programFolder();
        // networking 0 selects the local settings, the _l fields, which is why the socket and
        // credentials go there.
        options.networking = 0;
        options.Server = QStringLiteral("127.0.0.1");
        options.Server_l = info.socket;
        options.User_l = info.user;
        options.Pass_l = info.password;
        options.Dbname_l = QStringLiteral("clinic");
        db = std::make_unique<Tdbform>(options);
        db->create_database(options.Dbname_l);
        ASSERT_EQ(db->check_database(), 0);
        // The raw connection is named so TearDown can remove it, and it reaches the server through
        // the same Unix socket.
        raw = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("backups_raw"));
        raw.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + info.socket);
        raw.setUserName(info.user);
        raw.setPassword(info.password);
        ASSERT_TRUE(raw.open());
        // Setting sql_mode to only NO_ENGINE_SUBSTITUTION turns off strict mode and the zero-date
        // checks, so inserts such as cdate='0000-00-00 00:00:00' are accepted.
        QSqlQuery(raw).exec(QStringLiteral("SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'"));
    }
    void TearDown() override
    {
        // The form and the raw handle are released before removeDatabase, since Qt warns while a
        // connection of that name is still in use; the server is stopped last.
        db.reset();
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("backups_raw"));
        if (server)
            server->stop();
    }
    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(raw);
        // Values are bound to the ? placeholders in order, so binary data and quoted text reach
        // the server without being written into the SQL.
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    TempDataFolder folder;
    TOptionData options;
    TestServerInfo info;
    std::unique_ptr<PrivateServer> server;
    std::unique_ptr<Tdbform> db;
    QSqlDatabase raw;
};

TEST_F(Backups, RestoreGivesBackEveryRowOfEveryTable)
{
    // The values mix Cyrillic, both quote kinds, a tab, a backslash, a newline and a zero date;
    // later rows add NULLs and blobs of 4000 and 20000 bytes, all of which must survive the dump
    // and restore.
    exec("INSERT INTO clinic.adpatient SET id='P1', namp=?, notes=?, b_date='1950-03-04', cdate='0000-00-00 00:00:00'",
         {QStringLiteral("Иванов \"Ваня\" O'Neill"), QStringLiteral("tab\there, backslash \\ and\nline")});
    exec("INSERT INTO clinic.adpatient SET id='P2', namp='Second', weight=70.5, diagnoz=NULL");
    exec("INSERT INTO clinic.admeas SET id_m='M1', id='P1', measno=1, d_m='2026-05-06', mdata=?, adc=?, uo=61.25",
         {awkward_bytes(), awkward_bytes().repeated(5)});
    exec("INSERT INTO clinic.admeas SET id_m='M2', id='P1', measno=2, mdata=NULL, recomm='it''s'");
    exec("INSERT INTO clinic.messages SET mess_id='X1', mess_pid='P1', mess_date='2026-05-06 10:00:00', mess_read=0, "
         "mess_answered=0, mess_theme='', mess_text='Как дела?', mess_type='a2c'");
    exec("INSERT INTO clinic.schemes SET sch_id='S1', sch_datebeg='2026-01-01', sch_dateend='2026-02-01', sch_desc='d'");
    exec("INSERT INTO clinic.hwhist SET hw_id='P1', hw_date='2026-01-01', hw_height=180, hw_weight=80");

    const BackupResult made = make_backup(*db, QDate(2026, 5, 7));
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    // The name joins the database, the server with its dots turned into underscores, and the date,
    // with double underscores between them.
    EXPECT_EQ(made.name, QStringLiteral("clinic__127_0_0_1__2026-05-07"));

    // Restoring into a new database, clinic_back, lets every table be compared with the untouched
    // original through the raw connection.
    const BackupResult restored = restore_backup(*db, made.name, QStringLiteral("clinic_back"));
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    for (const char* table : {"adpatient", "admeas", "messages", "schemes", "hwhist"}) {
        const auto original = all_rows(raw, QStringLiteral("clinic.") + QLatin1String(table));
        EXPECT_FALSE(original.isEmpty()) << table;
        const auto back = all_rows(raw, QStringLiteral("clinic_back.") + QLatin1String(table));
        ASSERT_EQ(back.size(), original.size()) << table;
        for (qsizetype i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i].toStdString(), original[i].toStdString()) << table;
    }

    // Never over a database that exists, never from a name that is a path.
    EXPECT_FALSE(restore_backup(*db, made.name, QStringLiteral("clinic")).ok);
    EXPECT_FALSE(restore_backup(*db, QStringLiteral("../clinic"), QStringLiteral("other")).ok);
    EXPECT_FALSE(restore_backup(*db, made.name, QStringLiteral("x`; DROP")).ok);
}

TEST_F(Backups, ListsSecondOfTheDayFailsAndDeleteRemovesOnlyTheBackup)
{
    exec("INSERT INTO clinic.adpatient SET id='P1', namp='One'");
    exec("INSERT INTO clinic.adpatient SET id='P2', namp='Two'");
    const QDate day(2026, 5, 7);
    ASSERT_TRUE(make_backup(*db, day).ok);
    // The same database on the same day: the files are there, the second one fails and says so.
    const BackupResult second = make_backup(*db, day);
    EXPECT_FALSE(second.ok);
    EXPECT_FALSE(second.error.isEmpty());

    // A backup folder made by hand: a measurement dump of 138140 bytes counts 10.
    const QString hand = backup_root(options) + QStringLiteral("/old");
    ASSERT_TRUE(QDir().mkpath(hand));
    {
        QFile f(hand + QStringLiteral("/measurements.dump"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(138140, 'x'));
    }
    // Two entries: the dated backup with its two patients, and the hand-made folder, whose size
    // 138140 / 1024 = 134.9 is truncated to 134 KB.
    const QList<BackupEntry> list = list_backups(options);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("clinic__127_0_0_1__2026-05-07"));
    EXPECT_EQ(list[0].patients, 2);
    EXPECT_EQ(list[1].name, QStringLiteral("old"));
    EXPECT_EQ(list[1].measurements, 10);
    EXPECT_EQ(list[1].patients, 0);
    EXPECT_EQ(list[1].sizeKb, 134);

    // A folder holding something else keeps it.
    QFile(hand + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    // delete_backup removes the backup's dump but not the folder's other contents.
    EXPECT_TRUE(delete_backup(options, QStringLiteral("old")));
    EXPECT_TRUE(QFile::exists(hand + QStringLiteral("/notes.txt")));
    EXPECT_FALSE(QFile::exists(hand + QStringLiteral("/measurements.dump")));
    EXPECT_TRUE(delete_backup(options, list[0].name));
    EXPECT_FALSE(QDir(backup_root(options) + QLatin1Char('/') + list[0].name).exists());
    // ".." would leave the backup root, so it is refused.
    EXPECT_FALSE(delete_backup(options, QStringLiteral("..")));
}

TEST(BackupName, DatabaseOfTheModeServerOfTheSettingsAndNothingThatLeavesTheFolder)
{
    TOptionData o;
    o.Dbname = QStringLiteral("net");
    o.Dbname_l = QStringLiteral("loc");
    o.Server = QStringLiteral("10.0.0.5");
    o.networking = 0;
    // In local mode the name takes Dbname_l, in network mode Dbname; a server given as a socket
    // path is flattened, so the name has no slash and passes valid_backup_name.
    EXPECT_EQ(backup_folder_name(o, QDate(2026, 1, 2)), QStringLiteral("loc__10_0_0_5__2026-01-02"));
    o.networking = 1;
    o.Server = QStringLiteral("/run/x/../mysqld.sock");
    const QString name = backup_folder_name(o, QDate(2026, 1, 2));
    EXPECT_TRUE(name.startsWith(QStringLiteral("net__")));
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_TRUE(valid_backup_name(name));
}
