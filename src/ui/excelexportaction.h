#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tv {

class Tdbform;
struct TOptionData;

// The patients "Send selected to Excel" writes: the marked ones, else the current one.
QStringList patients_to_export(const QStringList& marked, const QString& currentId);

// "Send selected to Excel": asks where to write, writes the patients `ids` with their
// measurements, and offers to open the workbook in the desktop's spreadsheet program.
// `path`, when given, is used instead of asking (and nothing is opened). True when written.
bool send_patients_to_excel(Tdbform& db, const TOptionData& options, const QStringList& ids, QWidget* parent,
                            const QString& path = {});

}
