#pragma once

// The Excel export: patients with their card fields and their measurements (date, time
// and the 22 parameters rounded to their display steps), and optionally a block of
// statistics, written as an .xlsx workbook. Numbers are stored as numbers and dates as
// dates; headers are in the interface language, the header row stays in view when
// scrolling and every column is as wide as its longest text.
//
// Sheets: "Patients" (one row per patient), then one sheet of measurements per patient
// (named after the patient), then the statistics when given. The data-analysis window's
// "Send to MS Excel" hands its loaded measurements and statistics to the same routine.

#include "core/tparm.h"
#include "core/tpatient.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QStringList>

#include <optional>

namespace tv {

struct ExcelPatient {
    TPatient patient;
    QList<TParm> measurements; // in list order
};

// A table of statistics: one row per caption, one value per column title; a NaN value is
// left empty.
struct ExcelStatistics {
    QString sheetName;   // the sheet's name (translated by the caller)
    QStringList columns; // titles of the value columns
    QList<QPair<QString, QList<double>>> rows;
    int decimals = 2;
};

struct ExcelExport {
    QList<ExcelPatient> patients;
    std::optional<ExcelStatistics> statistics;
};

// Writes the workbook to `path` (replacing a file there). False, with the reason in
// `error`, when it cannot be written.
bool write_excel_workbook(const ExcelExport& data, const QString& path, QString* error = nullptr);

// The time of day of a measurement's stored time text ("hh:mm" or "hh:mm:ss"); invalid
// when it holds none.
QTime measurement_time(const QString& text);

// A valid, unique sheet name for `wanted` among `taken`: characters Excel refuses
// ([ ] : * ? / \) become blanks, at most 31 characters, " (2)", " (3)" … on repeats.
QString excel_sheet_name(const QString& wanted, const QStringList& taken);

}
