#pragma once

#include "db/txfilter.h"

#include <QString>
#include <QStringList>

namespace tv {

// Filter files live in system/filters of the data folder. A file holds both lists:
//   "Patient filter data", count - 1, four lines per row (connector, field, operator, value),
//   "Measurements filter data", count - 1, four lines per row.

// The folder of the filter files (without trailing "/").
QString filters_folder(const QString& programFolder);
// The path of the filter file `fileName` inside that folder, or an empty string when the
// name would lead outside it.
QString filter_file_path(const QString& programFolder, const QString& fileName);

// Writes both lists of `lists` to `path` (its folder is created when missing).
bool save_filter(const QString& path, const TFilterLists& lists);
// Reads both lists from `path`. A missing, unreadable or malformed file leaves both lists
// empty and returns false. The working row is reset either way.
bool load_filter(const QString& path, TFilterLists& lists);

// The names of the filter files ("NAME.f") in the folder, sorted.
QStringList filter_file_names(const QString& programFolder);

}
