// Creation and upgrade of the database layout against a real server.
#include "db/schema.h"
#include "support/dbtest.h"

#include <QFile>
#include <QSqlRecord>

namespace tv::test {
namespace {

// Each helper reads the layout back from the server with raw queries (SHOW FIELDS, SHOW INDEX,
// information_schema), so the tests check what the server holds, not what the schema code meant to
// create.
class Schema : public DbTest {
protected:
    QString columnType(const QString& table, const QString& column)
    {
        // The column name goes into a LIKE pattern, so an underscore in it matches any character.
        // SHOW FIELDS puts the type in its second field, hence value(1). An absent column gives an
        // empty string.
        QSqlQuery q = raw(QStringLiteral("SHOW FIELDS FROM `%1` LIKE '%2'").arg(table, column));
        return q.next() ? q.value(1).toString() : QString();
    }
    // Names come back in the table's own column order. The messages test relies on that order when
    // it joins them and compares the result with kMessageColumns.
    QStringList columns(const QString& table)
    {
        QStringList out;
        QSqlQuery q = raw(QStringLiteral("SHOW FIELDS FROM `%1`").arg(table));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList primaryKey(const QString& table)
    {
        QStringList out;
        // SHOW INDEX returns one row per key column, in key order, so a two-part key gives two
        // entries. An empty list means the table has no primary key.
        QSqlQuery q = raw(QStringLiteral("SHOW INDEX FROM `%1` WHERE Key_name = 'PRIMARY'").arg(table));
        while (q.next())
            out << q.record().value(QStringLiteral("Column_name")).toString();
        return out;
    }
    QString engine(const QString& table)
    {
        // Looks the table up in the fixture's database, dbName. A table that does not exist gives
        // an empty string.
        return rawValue(QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?"),
                        {dbName, table})
            .toString();
    }
    // The whole layout as the server describes it, to compare before and after.
    QString layout()
    {
        QString text;
        for (const char* t : {"admeas", "adpatient", "messages", "schemes", "hwhist"}) {
            // The second field of SHOW CREATE TABLE is the full statement. A table that is missing
            // adds nothing to the text instead of failing.
            QSqlQuery q = raw(QStringLiteral("SHOW CREATE TABLE `%1`").arg(QLatin1String(t)));
            if (q.next())
                text += q.value(1).toString() + QLatin1Char('\n');
        }
        return text;
    }
    QStringList tracedCheck()
    {
        QStringList trace;
        // Records every statement that check_database sends, and expects the check to return 0.
        // Tracing is switched off again so that later statements of the form are not collected.
        db->set_trace(&trace);
        EXPECT_EQ(db->check_database(), 0);
        db->set_trace(nullptr);
        return trace;
    }
};

TEST_F(Schema, CreateAndCheckGiveTheCurrentLayoutOnInnoDB)
{
    createDatabase();
    // The measurement key has two parts, the measurement id first and then the patient id.
    EXPECT_EQ(primaryKey(QStringLiteral("admeas")), (QStringList{QStringLiteral("id_m"), QStringLiteral("id")}));
    EXPECT_EQ(columnType(QStringLiteral("admeas"), QStringLiteral("uo")), QStringLiteral("double"));
    EXPECT_EQ(columnType(QStringLiteral("adpatient"), QStringLiteral("weight")), QStringLiteral("double"));
    for (const char* c : {"timestart", "timeend", "timecorr"})
        EXPECT_TRUE(columns(QStringLiteral("admeas")).contains(QLatin1String(c))) << c;
    for (const char* c : {"unread_online", "messages_total", "deregistered"})
        EXPECT_TRUE(columns(QStringLiteral("adpatient")).contains(QLatin1String(c))) << c;
    // Every column of the copy lists exists, so whole rows can be copied between databases.
    const QStringList meas = columns(QStringLiteral("admeas"));
    for (const QString& c : schema::kMeasColumns.split(QLatin1Char(',')))
        EXPECT_TRUE(meas.contains(c)) << c.toStdString();
    const QStringList pat = columns(QStringLiteral("adpatient"));
    for (const QString& c : schema::kPatientColumns.split(QLatin1Char(',')))
        EXPECT_TRUE(pat.contains(c)) << c.toStdString();
    // Only messages must match its copy list exactly and in order. For the other tables it is
    // enough that they contain every listed column.
    EXPECT_EQ(columns(QStringLiteral("messages")).join(QLatin1Char(',')), schema::kMessageColumns);
    const QStringList sch = columns(QStringLiteral("schemes"));
    for (const QString& c : schema::kSchemeColumns.split(QLatin1Char(',')))
        EXPECT_TRUE(sch.contains(c)) << c.toStdString();
    EXPECT_EQ(columns(QStringLiteral("hwhist")),
              (QStringList{QStringLiteral("hw_id"), QStringLiteral("hw_date"), QStringLiteral("hw_height"),
                           QStringLiteral("hw_weight")}));
    EXPECT_EQ(engine(QStringLiteral("admeas")), QStringLiteral("InnoDB"));
    EXPECT_EQ(engine(QStringLiteral("adpatient")), QStringLiteral("InnoDB"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"),
                       {dbName})
                  .toString(),
              QStringLiteral("utf8mb4"));
}

TEST_F(Schema, SecondCheckAddsNothingAndChangesNothing)
{
    createDatabase();
    const QString before = layout();
    const QStringList trace = tracedCheck();
    // A second check may add nothing. It still sends MODIFY statements, so the unchanged result is
    // proven by comparing layout() before and after and by the missing error log.
    for (const QString& s : trace)
        EXPECT_FALSE(s.contains(QLatin1String(" ADD "))) << s.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("ALTER TABLE `messages` MODIFY `mess_date` DATETIME NOT NULL ")));
    EXPECT_TRUE(trace.contains(QStringLiteral("ALTER TABLE `admeas` MODIFY `uo` DOUBLE ")));
    // The key is already in the expected form, so it is not dropped and rebuilt.
    EXPECT_FALSE(trace.contains(QStringLiteral("ALTER TABLE `admeas` DROP PRIMARY KEY ;")));
    EXPECT_EQ(layout(), before);
    EXPECT_FALSE(QFile::exists(db->error_log().path())) << "a statement of the check failed";
}

TEST_F(Schema, MissingNameIndexGetsOneClauseWithoutComma)
{
    createDatabase();
    raw(QStringLiteral("ALTER TABLE adpatient DROP INDEX namp"));
    const QStringList trace = tracedCheck();
    const QStringList indexStatements = trace.filter(QStringLiteral("ADD INDEX"));
    // The two spaces after the table name show that the index is the statement's only clause: no
    // comma comes before ADD, and exactly one such statement is sent.
    EXPECT_EQ(indexStatements, QStringList{QStringLiteral("ALTER TABLE `adpatient`  ADD INDEX (namp);")});
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? "
                                      "AND TABLE_NAME = 'adpatient' AND COLUMN_NAME = 'namp'"),
                       {dbName})
                  .toInt(),
              1);
}

TEST_F(Schema, CheckWordInsideALongerColumnNameCountsAsPresent)
{
    createDatabase();
    raw(QStringLiteral("ALTER TABLE adpatient DROP COLUMN transfers"));
    raw(QStringLiteral("ALTER TABLE adpatient DROP COLUMN unread_mess"));
    const QStringList trace = tracedCheck();
    // The filter keeps the adpatient upgrade statement, which starts with MODIFY `id`. The joined
    // text must contain exactly one statement.
    const QString upgrade = trace.filter(QStringLiteral("ALTER TABLE `adpatient` MODIFY `id`")).join(QLatin1Char('\n'));
    // `transfers` hides inside <transfers_to_add>; `unread_mess>` carries its bracket and is added.
    EXPECT_FALSE(upgrade.contains(QLatin1String("ADD `transfers` "))) << upgrade.toStdString();
    EXPECT_EQ(upgrade, QStringLiteral("ALTER TABLE `adpatient` MODIFY `id` VARCHAR(30)  , ADD `unread_mess` INT DEFAULT 0"));
    // After the check, transfers is still absent, which proves the check took the word inside a
    // longer name for the column itself.
    EXPECT_FALSE(columns(QStringLiteral("adpatient")).contains(QStringLiteral("transfers")));
    EXPECT_TRUE(columns(QStringLiteral("adpatient")).contains(QStringLiteral("unread_mess")));
}

TEST_F(Schema, EngineSettingChoosesNewTablesAndExistingOnesKeepTheirs)
{
    // The lowercase setting still produces MyISAM tables, as the server reports engine names in
    // its own spelling.
    options.dbengine = QStringLiteral("myisam");
    createDatabase();
    EXPECT_EQ(engine(QStringLiteral("admeas")), QStringLiteral("MyISAM"));
    EXPECT_EQ(engine(QStringLiteral("adpatient")), QStringLiteral("MyISAM"));
    // Switching the setting to InnoDB and checking again leaves existing tables as they are: the
    // setting only affects tables the check creates.
    options.dbengine = QStringLiteral("InnoDB");
    EXPECT_EQ(db->check_database(), 0);
    EXPECT_EQ(engine(QStringLiteral("admeas")), QStringLiteral("MyISAM"));
}

TEST_F(Schema, OldestLayoutIsUpgradedWithoutLosingData)
{
    // The database is created with the older utf8 character set, as the fixture expects, before
    // the fixture is loaded.
    raw(QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8 COLLATE utf8_general_ci").arg(dbName));
    QFile sql(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/fixtures/db/oldest_layout.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly | QIODevice::Text));
    // The fixture runs one line per statement, skipping blank lines and lines that start with
    // "--", so every statement in it must fit on one line.
    for (const QString& line : QString::fromUtf8(sql.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("--")))
            raw(line);

    ASSERT_EQ(db->check_database(), 0);
    // The upgraded layout must pass a check of its own as well.
    EXPECT_EQ(db->check_database(), 0); // and once more on the upgraded layout

    const QStringList meas = columns(QStringLiteral("admeas"));
    for (const QString& c : schema::kMeasColumns.split(QLatin1Char(',')))
        EXPECT_TRUE(meas.contains(c)) << c.toStdString();
    const QStringList pat = columns(QStringLiteral("adpatient"));
    for (const QString& c : schema::kPatientColumns.split(QLatin1Char(',')))
        EXPECT_TRUE(pat.contains(c)) << c.toStdString();
    EXPECT_EQ(primaryKey(QStringLiteral("admeas")), (QStringList{QStringLiteral("id_m"), QStringLiteral("id")}));
    EXPECT_EQ(columnType(QStringLiteral("admeas"), QStringLiteral("uo")), QStringLiteral("double"));
    EXPECT_EQ(columnType(QStringLiteral("adpatient"), QStringLiteral("weight")), QStringLiteral("double"));
    EXPECT_EQ(columnType(QStringLiteral("adpatient"), QStringLiteral("catfld")), QStringLiteral("varchar(100)"));
    // The upgrade leaves admeas on MyISAM and does not convert its engine.
    EXPECT_EQ(engine(QStringLiteral("admeas")), QStringLiteral("MyISAM"));

    // b_date is cast to CHAR so that the second row's zero date compares as the text 0000-00-00.
    QSqlQuery p = raw(QStringLiteral("SELECT id, ncart, namp, CAST(b_date AS CHAR), weight, height, sex, diagnoz, num_m, "
                                     "notes, divfld, icdfld, catfld, dad_low, armcode FROM adpatient ORDER BY id"));
    ASSERT_TRUE(p.next());
    // Cyrillic text must come through the character-set upgrade unchanged.
    EXPECT_EQ(p.value(2).toString(), QStringLiteral("Иванов Иван Петрович"));
    EXPECT_EQ(p.value(3).toString(), QStringLiteral("1950-03-04"));
    EXPECT_EQ(p.value(4).toDouble(), 82.0);
    EXPECT_EQ(p.value(5).toInt(), 176);
    EXPECT_EQ(p.value(6).toString(), QStringLiteral("М"));
    EXPECT_EQ(p.value(7).toString(), QStringLiteral("Гипертония II"));
    EXPECT_EQ(p.value(8).toInt(), 2);
    EXPECT_EQ(p.value(9).toString(), QStringLiteral("примечание"));
    EXPECT_EQ(p.value(10).toString(), QStringLiteral("кардиология"));
    // Widening catfld to varchar(100) keeps the full 15-character value.
    EXPECT_EQ(p.value(12).toString(), QStringLiteral("cat15chars_____"));
    EXPECT_EQ(p.value(13).toInt(), 0);
    EXPECT_EQ(p.value(14).toString(), QString());
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.value(2).toString(), QStringLiteral("Smith, Anna"));
    EXPECT_EQ(p.value(3).toString(), QStringLiteral("0000-00-00"));
    EXPECT_FALSE(p.next());

    QSqlQuery m = raw(QStringLiteral("SELECT id_m, id, uo, mo, HEX(mdata), cond, add3, p_sy, ratio, storage_type, "
                                     "timecorr FROM admeas ORDER BY id_m"));
    // For each measurement in id_m order, the table gives the expected uo and the hex form of
    // mdata. M3 has empty mdata, so its hex is an empty string.
    const struct {
        const char* id_m;
        double uo;
        const char* hex;
    } rows[] = {{"M1", 65, "0102030A0B0C"}, {"M2", 70, "FFFEFD"}, {"M3", 55, ""}};
    for (const auto& r : rows) {
        ASSERT_TRUE(m.next());
        EXPECT_EQ(m.value(0).toString(), QLatin1String(r.id_m));
        EXPECT_EQ(m.value(2).toDouble(), r.uo);
        EXPECT_EQ(m.value(4).toString(), QLatin1String(r.hex));
        EXPECT_EQ(m.value(8).toInt(), 1); // added columns take their defaults
        // value(9) is storage_type, an added column that must also hold its default, 1.
        EXPECT_EQ(m.value(9).toInt(), 1);
    }
    EXPECT_FALSE(m.next());
    // Reading cond separately by key confirms that non-ASCII text in admeas survives the upgrade
    // too.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT cond FROM admeas WHERE id_m = 'M1'")).toString(), QStringLiteral("лёжа"));
}

}
}
