/*
 * Builds the fixed SQL texts of the database layout: column lists for copying whole rows, CREATE
 * statements for the database and its five tables, and ALTER statements that bring older tables up
 * to date. Nothing here runs SQL; every function only returns text. For an upgrade, a caller turns
 * the live field or column names into "<name>" text with enclosed_names. column_upgrade_statement
 * then appends one ADD clause for each ColumnCheck whose word is missing from that text.
 * adc_widening_statement and index_upgrade_statement give an empty text when nothing needs
 * changing.
 */
#include "db/schema.h"

namespace tv::schema {

// The last three names, timestart, timeend and timecorr, are columns that admeas_checks adds, not
// ones create_admeas_statement makes.
const QString kMeasColumns = QStringLiteral(
    "id_m,id,measno,d_m,time,p_d,p_m,p_si,p_sy,m_p,d_k,cond,prz_k,p_dk,p_mk,p_sik,p_syk,mdata,lperiod,amp_ns,"
    "amp_m,p_sykk,p_dkk,amp_b,amp_d,amp_s,add1,add2,add3,"
    "p_puls,p_break,mink,maxk,mo,uo,ca1,ca_rel,v_ad,osv,mslj,r_e,fs,ui,si,ds,ca,ccc,omega,cpw,pref,w_upref,"
    "f_upref,q_upref,time_v,v_izgn,tcorr,sent,"
    "server,kp,offset,kamp,rate,recomm,status,dcnt,adc,mtags,serial,origin,sw_version,hw_version,storage_name,"
    "storage_type,critical,ba,ratio,timestart,timeend,timecorr");

// Matches the columns create_adpatient_statement makes, in the same order. unread_online,
// messages_total and deregistered, which only the upgrade adds, are not part of it.
const QString kPatientColumns = QStringLiteral(
    "id,ncart,namp,b_date,weight,height,sex,diagnoz,num_m,d_m,time,notes,divfld,icdfld,catfld,quefld,innfld,"
    "addfld,add1,add2,add3,dad_low,sad_low,dad_hi,sad_hi,pulse_low,pulse_hi,"
    "transfers_to_add,transfers,transferred,control,c_dad_low,c_sad_low,c_dad_hi,c_sad_hi,c_pulse_low,"
    "c_pulse_hi,cdate,cdays,unread_mess,unread_answers,messages_left,armcode,visorcode,gender,selfcntrl,"
    "selfcntrltag");

const QString kMessageColumns = QStringLiteral(
    "mess_id,mess_pid,mess_date,mess_read,mess_answered,mess_theme,mess_text,mess_from,mess_to,mess_type");

// sch_edit through sch_options come from schemes_checks rather than from create_schemes_statement.
// sch_type, which both make, is not in this list.
const QString kSchemeColumns = QStringLiteral(
    "sch_id,sch_datebeg,sch_dateend,sch_desc,sch_finished,sch_edit,sch_findate,sch_name,sch_pid,sch_author,"
    "sch_authawp,sch_options");

Engine engine_from_setting(const QString& dbengine)
{
    // The setting is trimmed and compared without case, so " myisam " gives MyISAM, while an empty
    // or unknown text gives InnoDB.
    return dbengine.trimmed().compare(QLatin1String("MyISAM"), Qt::CaseInsensitive) == 0 ? Engine::MyISAM
                                                                                           : Engine::InnoDB;
}

namespace {
// utf8mb4: the three-byte "utf8" of the server cannot hold characters outside the basic
// plane (emoji and the like), and the program stores whatever text the user types.
QString table_options(Engine engine)
{
    // The text starts with a space and ends with the semicolon, because it is appended straight
    // after the closing bracket of a column list, e.g. ") ENGINE = InnoDB CHARSET = utf8mb4 ...;".
    return QStringLiteral(" ENGINE = %1 CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci;")
        .arg(engine == Engine::MyISAM ? QStringLiteral("MYISAM") : QStringLiteral("InnoDB"));
}
}

QString create_database_statement(const QString& name)
{
    // The name goes between backquotes exactly as given, so it must not contain a backquote
    // itself. Without IF NOT EXISTS, the statement fails on a database that already exists.
    return QStringLiteral("CREATE DATABASE `") + name
        + QStringLiteral("` DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
}

QString create_admeas_statement(const QString& name, Engine engine)
{
    // The table is qualified by the database name, so it does not depend on the connection's
    // current database. The primary key is the pair (id, id_m), and id is indexed again on its
    // own.
    return QStringLiteral("CREATE TABLE `") + name + QStringLiteral("`.admeas (")
        + QStringLiteral(
              "`id_m` varchar(30) NOT NULL,"
              "`id` varchar(30) NOT NULL default 0,"
              "`measno` int(11) default 0,"
              "`d_m` date default '0000-00-00 00:00:00',"
              "`time` varchar(5) default NULL,"
              "`p_d` smallint(6) default 0,`p_m` smallint(6) default 0,`p_si` smallint(6) default 0,"
              "`p_sy` smallint(6) default 0,`m_p` smallint(6) default 0,"
              "`d_k` float default 0,"
              "`cond` varchar(255) default NULL,"
              "`prz_k` smallint(1) default NULL,"
              "`p_dk` smallint(6) default 0,`p_mk` smallint(6) default 0,`p_sik` smallint(6) default 0,"
              "`p_syk` smallint(6) default 0,"
              "`mdata` blob,"
              "`lperiod` smallint(6) default 0,"
              "`amp_ns` int(11) default 0,`amp_m` int(11) default 0,`p_sykk` int(11) default 0,"
              "`p_dkk` int(11) default 0,`amp_b` int(11) default 0,`amp_d` int(11) default 0,"
              "`amp_s` int(11) default 0,`add1` int(11) default 0,`add2` int(11) default 0,"
              "`add3` varchar(255) default NULL,"
              "`p_puls` int(11) NOT NULL default 0,`p_break` int(11) NOT NULL default 0,"
              "`mink` int(11) NOT NULL default 0,`maxk` int(11) NOT NULL default 0,"
              "`mo` double NOT NULL default 0,"
              "`uo` int(11) NOT NULL default 0,"
              "`ca1` double NOT NULL default 0,`ca_rel` double NOT NULL default 0,"
              "`v_ad` double default 0,`osv` double default 0,"
              "`mslj` double NOT NULL default 0,`r_e` double NOT NULL default 0,`fs` double NOT NULL default 0,"
              "`ui` double default 0,`si` double default 0,"
              "`ds` double NOT NULL default 0,`ca` double NOT NULL default 0,`ccc` double NOT NULL default 0,"
              "`omega` int(11) NOT NULL default 0,`cpw` int(11) NOT NULL default 0,`pref` int(11) NOT NULL default 0,"
              "`w_upref` int(11) NOT NULL default 0,`f_upref` int(11) NOT NULL default 0,"
              "`q_upref` int(11) default 0,"
              "`time_v` double NOT NULL default 0,"
              "`v_izgn` int(11) NOT NULL default 0,"
              "`tcorr` varchar(1) default 0,"
              "`sent` DATETIME DEFAULT '0000-00-00 00:00:00',"
              "`server` VARCHAR(15) DEFAULT '',"
              "`kp` DOUBLE default 0,"
              "`offset` INT default 0,"
              "`kamp` DOUBLE default 0,`rate` DOUBLE default 0,"
              "`recomm` VARCHAR(2000) default '',"
              "`status` INT default 0,`dcnt` INT default 0,"
              "`adc` MEDIUMBLOB,"
              "`mtags` VARCHAR(100) default '',"
              "`serial` VARCHAR(10) default '',`origin` VARCHAR(10) default '',"
              "`sw_version` VARCHAR(10) default '',`hw_version` VARCHAR(10) default '',"
              "`storage_name` VARCHAR(100) default '',"
              "`storage_type` INT default 1,"
              "`critical` INT default 0,`ba` INT default 0,"
              "`ratio` INT default 1,"
              "PRIMARY KEY (`id`,`id_m`),INDEX (`id`),INDEX (`d_m`),INDEX (`time`))")
        + table_options(engine);
}

QString create_adpatient_statement(const QString& name, Engine engine)
{
    // Qualified by the database name like admeas, with no IF NOT EXISTS. Here id alone is the
    // primary key.
    return QStringLiteral("CREATE TABLE `") + name + QStringLiteral("`.adpatient(")
        + QStringLiteral(
              "`id` varchar(30) NOT NULL default 0,"
              "`ncart` varchar(15) default NULL,"
              "`namp` varchar(50) NOT NULL,"
              "`b_date` date default '0000-00-00 00:00:00',"
              "`weight` smallint(6) default 0,"
              "`height` smallint(6) default 0,"
              "`sex` char(1) default NULL,"
              "`diagnoz` varchar(255) default NULL,"
              "`num_m` int(11) default 0,"
              "`d_m` date default '0000-00-00 00:00:00',"
              "`time` varchar(5) default NULL,"
              "`notes` varchar(255) default NULL,"
              "`divfld` varchar(30) default NULL,"
              "`icdfld` varchar(12) default NULL,"
              "`catfld` varchar(15) default NULL,`quefld` varchar(15) default NULL,"
              "`innfld` varchar(10) default NULL,"
              "`addfld` varchar(30) default NULL,`add1` varchar(30) default NULL,"
              "`add2` varchar(5) default NULL,`add3` varchar(5) default NULL,"
              "`dad_low` INT DEFAULT 0,`sad_low` INT DEFAULT 0,`dad_hi` INT DEFAULT 0,`sad_hi` INT DEFAULT 0,"
              "`pulse_low` INT DEFAULT 0,`pulse_hi` INT DEFAULT 0,"
              "`transfers_to_add` INT DEFAULT 0,`transfers` INT DEFAULT 0,`transferred` INT DEFAULT 0,"
              "`control` INT DEFAULT 0,"
              "`c_dad_low` INT DEFAULT 0,`c_sad_low` INT DEFAULT 0,`c_dad_hi` INT DEFAULT 0,"
              "`c_sad_hi` INT DEFAULT 0,`c_pulse_low` INT DEFAULT 0,`c_pulse_hi` INT DEFAULT 0,"
              "`cdate` DATETIME DEFAULT '0000-00-00 00:00:00',"
              "`cdays` INT default 0,`unread_mess` INT default 0,`unread_answers` INT default 0,"
              "`messages_left` INT default 0,"
              "`armcode` VARCHAR(15) default '',"
              "`visorcode` VARCHAR(34) default '',"
              "`gender` VARCHAR(1) default '',"
              "`selfcntrl` INT default 0,`selfcntrltag` INT default 0,"
              "PRIMARY KEY (`id`),INDEX (`b_date`),INDEX (`namp`),INDEX (`cdate`),INDEX (`armcode`),"
              "INDEX (`height`),INDEX (`weight`),INDEX (`sex`))")
        + table_options(engine);
}

QString create_schemes_statement()
{
    // Unqualified, so the table lands in the connection's current database. IF NOT EXISTS lets it
    // run again. Only six columns are made; the upgrade from schemes_checks adds the rest, and it
    // skips sch_type because its word is then already present.
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `schemes` (`sch_id` varchar(30) NOT NULL,`sch_datebeg` DATE NOT NULL,"
        "`sch_dateend` DATE NOT NULL,`sch_desc` VARCHAR(1000) NOT NULL,`sch_finished` INT DEFAULT 0,"
        "`sch_type` VARCHAR(5) DEFAULT '',PRIMARY KEY (`sch_id`,`sch_datebeg`))");
}

QString create_messages_statement()
{
    // Already holds every column that messages_checks looks for, so an upgrade of a freshly made
    // table adds nothing.
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `messages` (`mess_id` varchar(30) NOT NULL,`mess_pid` varchar(30) DEFAULT '',"
        "`mess_date` DATETIME NOT NULL,`mess_read` INT NOT NULL,`mess_answered` INT NOT NULL,"
        "`mess_theme` VARCHAR(200) NOT NULL,`mess_text` VARCHAR(1000) NOT NULL,`mess_from` VARCHAR(15) DEFAULT '',"
        "`mess_to` VARCHAR(15) DEFAULT '',`mess_type` VARCHAR(5) DEFAULT '',PRIMARY KEY (`mess_id`,`mess_date`))");
}

QString create_hwhist_statement()
{
    // No check list exists for this table, so it is never widened by column_upgrade_statement.
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `hwhist` (`hw_id` varchar(30) NOT NULL,`hw_date` DATE NOT NULL,"
        "`hw_height` INT NOT NULL,`hw_weight` INT NOT NULL,PRIMARY KEY (`hw_id`,`hw_date`))");
}

// Each base re-states a key column with MODIFY, so the statement is valid even when no ", ADD ..."
// clause follows. For example, a missing sch_type gives this base plus ", ADD `sch_type`
// VARCHAR(5) DEFAULT ''".
const QString kSchemesUpgradeBase = QStringLiteral("ALTER TABLE `schemes` MODIFY `sch_id` VARCHAR(30) ");
const QString kMessagesUpgradeBase = QStringLiteral("ALTER TABLE `messages` MODIFY `mess_date` DATETIME NOT NULL ");
const QString kAdmeasUpgradeBase = QStringLiteral("ALTER TABLE `admeas` MODIFY `id` VARCHAR(30) ");
const QString kAdpatientUpgradeBase = QStringLiteral("ALTER TABLE `adpatient` MODIFY `id` VARCHAR(30)  ");

// These macros join into one literal with the text around them through adjacent string literals.
// STR_EMPTY stringizes its number, so STR_EMPTY(30) becomes "VARCHAR(30) DEFAULT ''".
#define INT0 "INT DEFAULT 0"
#define STR_EMPTY(n) "VARCHAR(" #n ") DEFAULT ''"
#define ZERO_DATETIME "DATETIME DEFAULT '0000-00-00 00:00:00'"

const std::vector<ColumnCheck>& schemes_checks()
{
    // The vector is built once, on the first call (a local static), and the returned reference
    // stays valid for the rest of the program. The order of the entries is the order of the ADD
    // clauses.
    static const std::vector<ColumnCheck> checks{
        {"sch_edit", "sch_edit", ZERO_DATETIME},
        {"sch_findate", "sch_findate", ZERO_DATETIME},
        {"sch_name", "sch_name", STR_EMPTY(30)},
        {"sch_pid", "sch_pid", "VARCHAR(30) NOT NULL"},
        {"sch_author", "sch_author", STR_EMPTY(30)},
        {"sch_authawp", "sch_authawp", STR_EMPTY(15)},
        {"sch_options", "sch_options", STR_EMPTY(200)},
        {"sch_type", "sch_type", STR_EMPTY(5)},
    };
    return checks;
}

const std::vector<ColumnCheck>& messages_checks()
{
    static const std::vector<ColumnCheck> checks{
        {"mess_from", "mess_from", STR_EMPTY(15)},
        {"mess_to", "mess_to", STR_EMPTY(15)},
        {"mess_type", "mess_type", STR_EMPTY(5)},
    };
    return checks;
}

const std::vector<ColumnCheck>& admeas_checks()
{
    // Words are matched without brackets, so a field whose name contains one of them counts as
    // present.
    static const std::vector<ColumnCheck> checks{
        {"sent", "sent", ZERO_DATETIME},
        {"server", "server", STR_EMPTY(15)},
        {"kp", "kp", "DOUBLE DEFAULT 0"},
        {"offset", "offset", INT0},
        {"kamp", "kamp", "DOUBLE DEFAULT 0"},
        {"rate", "rate", "DOUBLE DEFAULT 0"},
        {"recomm", "recomm", STR_EMPTY(2000)},
        {"status", "status", INT0},
        {"dcnt", "dcnt", INT0},
        // A BLOB holds 65535 bytes, 8191 raw readings in encoding "1"; the server would cut
        // a longer text without an error.
        {"adc", "adc", "MEDIUMBLOB  "},
        {"mtags", "mtags", STR_EMPTY(100)},
        {"critical", "critical", INT0},
        {"ba", "ba", INT0},
        {"ratio", "ratio", "INT DEFAULT 1"},
        {"serial", "serial", STR_EMPTY(10)},
        {"origin", "origin", STR_EMPTY(10)},
        {"sw_version", "sw_version", STR_EMPTY(10)},
        {"hw_version", "hw_version", STR_EMPTY(10)},
        {"storage_type", "storage_type", "INT DEFAULT 1"},
        {"storage_name", "storage_name", STR_EMPTY(100)},
        {"timestart", "timestart", "DOUBLE DEFAULT 0.0"},
        {"timeend", "timeend", "DOUBLE DEFAULT 0.0"},
        {"timecorr", "timecorr", "DOUBLE DEFAULT 0.0"},
    };
    return checks;
}

const std::vector<ColumnCheck>& adpatient_checks()
{
    // unread_online, messages_total and deregistered exist only through this list, never through
    // create_adpatient_statement.
    static const std::vector<ColumnCheck> checks{
        {"dad_low", "dad_low", INT0},
        {"dad_hi", "dad_hi", INT0},
        {"sad_low", "sad_low", INT0},
        {"sad_hi", "sad_hi", INT0},
        {"pulse_low", "pulse_low", INT0},
        {"pulse_hi", "pulse_hi", INT0},
        {"c_dad_low", "c_dad_low", INT0},
        {"c_dad_hi", "c_dad_hi", INT0},
        {"c_sad_low", "c_sad_low", INT0},
        {"c_sad_hi", "c_sad_hi", INT0},
        {"c_pulse_low", "c_pulse_low", INT0},
        {"c_pulse_hi", "c_pulse_hi", INT0},
        {"transfers_to_add", "transfers_to_add", INT0},
        {"transferred", "transferred", INT0},
        {"transfers", "transfers", INT0},
        {"gender", "gender", STR_EMPTY(1)},
        {"armcode", "armcode", STR_EMPTY(15)},
        {"cdate", "cdate", ZERO_DATETIME},
        {"cdays", "cdays", INT0},
        {"control", "control", INT0},
        {"selfcntrl", "selfcntrl", INT0},
        {"selfcntrltag", "selfcntrltag", INT0},
        // These carry the closing bracket so that a longer name does not hide them.
        {"unread_online>", "unread_online", INT0},
        {"unread_mess>", "unread_mess", INT0},
        {"unread_answers>", "unread_answers", INT0},
        {"messages_left>", "messages_left", INT0},
        {"messages_total>", "messages_total", INT0},
        {"visorcode", "visorcode", STR_EMPTY(34)},
        {"deregistered", "deregistered", INT0},
    };
    return checks;
}

QString enclosed_names(const QStringList& names)
{
    QString text;
    // ["id", "d_m"] gives "<id><d_m>"; an empty list gives an empty text.
    for (const QString& n : names)
        text += QLatin1Char('<') + n + QLatin1Char('>');
    return text;
}

QString column_upgrade_statement(const QString& base, const std::vector<ColumnCheck>& checks,
                                 const QString& fieldText, bool* added)
{
    // When every word is found, the result is the base alone, which still re-states the key
    // column. The caller learns of this through `added`, which may be null.
    QString sql = base;
    bool any = false;
    for (const ColumnCheck& c : checks) {
        // The match is case-sensitive (the QString::contains default) and looks for a substring,
        // so the field text should come from enclosed_names. The check strings are plain ASCII,
        // which QLatin1String needs.
        if (fieldText.contains(QLatin1String(c.word)))
            continue;
        // For example, a messages field text lacking "mess_type" appends ", ADD `mess_type`
        // VARCHAR(5) DEFAULT ''".
        sql += QStringLiteral(", ADD `") + QLatin1String(c.column) + QStringLiteral("` ") + QLatin1String(c.definition);
        any = true;
    }
    if (added)
        *added = any;
    return sql;
}

QString adc_widening_statement(const QString& adcType)
{
    // Trimming and lowering let " BLOB" match. "mediumblob", "longblob" and any other type give an
    // empty text, so repeating the upgrade changes nothing.
    const QString t = adcType.trimmed().toLower();
    if (t == QLatin1String("blob") || t == QLatin1String("tinyblob"))
        return QStringLiteral("ALTER TABLE `admeas` MODIFY `adc` MEDIUMBLOB");
    return {};
}

QString index_upgrade_statement(const QString& table, const QStringList& wanted, const QString& columnText)
{
    QStringList clauses;
    // Each wanted name is looked for with its brackets, so "<id>" does not match inside "<id_m>".
    // `columnText` should therefore be enclosed_names text.
    for (const QString& w : wanted)
        if (!columnText.contains(QLatin1Char('<') + w + QLatin1Char('>')))
            clauses << QStringLiteral(" ADD INDEX (") + w + QLatin1Char(')');
    if (clauses.isEmpty())
        return {};
    // For example, table "admeas", wanted ["id", "d_m"] and text "<id>" give "ALTER TABLE `admeas`
    // ADD INDEX (d_m);". An empty `wanted` list gives an empty text.
    return QStringLiteral("ALTER TABLE `") + table + QStringLiteral("` ") + clauses.join(QLatin1Char(',')) + QLatin1Char(';');
}

}
