#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tv {

// The fixed texts of the database layout: column lists, creation statements and the
// rules that bring an older layout up to date by inspecting the live tables.
namespace schema {

// Comma-separated column lists used wherever whole rows are copied between databases.
extern const QString kMeasColumns;
extern const QString kPatientColumns;
extern const QString kMessageColumns;
extern const QString kSchemeColumns;

enum class Engine { InnoDB, MyISAM };
// "MyISAM" (any case) selects MyISAM; everything else InnoDB.
Engine engine_from_setting(const QString& dbengine);

QString create_database_statement(const QString& name);
QString create_admeas_statement(const QString& name, Engine engine);
QString create_adpatient_statement(const QString& name, Engine engine);
QString create_schemes_statement();
QString create_messages_statement();
QString create_hwhist_statement();

// A column the upgrade adds when its check word is missing from the table's field text.
struct ColumnCheck {
    const char* word;       // check word, matched as a substring of the "<field>" text
    const char* column;     // column to add
    const char* definition; // type and default, exactly as sent
};

const std::vector<ColumnCheck>& schemes_checks();
const std::vector<ColumnCheck>& messages_checks();
const std::vector<ColumnCheck>& admeas_checks();
const std::vector<ColumnCheck>& adpatient_checks();

extern const QString kSchemesUpgradeBase;
extern const QString kMessagesUpgradeBase;
extern const QString kAdmeasUpgradeBase;
extern const QString kAdpatientUpgradeBase;

// "<a><b>..." from field or column names.
QString enclosed_names(const QStringList& names);

// The base followed by one ", ADD ..." clause per check word not found in `fieldText`.
// `added` tells whether any clause was appended.
QString column_upgrade_statement(const QString& base, const std::vector<ColumnCheck>& checks,
                                 const QString& fieldText, bool* added);

// The statement that widens `admeas`.`adc` to MEDIUMBLOB when DESCRIBE gives it as `adcType`
// ("blob" in older layouts, which cuts raw readings past 65535 bytes), else an empty text.
QString adc_widening_statement(const QString& adcType);

// "ALTER TABLE `t` " + " ADD INDEX (x)" clauses joined by "," + ";", or an empty text when
// every wanted index column already occurs in `columnText`.
QString index_upgrade_statement(const QString& table, const QStringList& wanted, const QString& columnText);

}
}
