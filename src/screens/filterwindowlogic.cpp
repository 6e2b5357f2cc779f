/*
 * Keeps the filter window's state in the shared TFilterLists and TOptionData, so each edit is
 * already in effect for the rest of the program. rows() picks the list by mode, and
 * m_filters.workingRow is an index into it; clickGridRow sets that index, and the setters write
 * straight into the row through working(). useFilter and useNoFilter end editing and set the
 * daily-averaging option, while the file methods pass the program folder from the options to the
 * filter file helpers.
 */
#include "screens/filterwindowlogic.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/dailytags.h"
#include "db/filterfile.h"

#include <QFile>

namespace tv {

namespace {

QTime setting_time(const QString& text, const QTime& fallback)
{
    // The short form is tried first, so "9:05" and "9:05:30" both parse; "25:00" or an empty
    // setting gives the fallback.
    for (const char* format : {"H:mm", "H:mm:ss"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return fallback;
}

void drop_single_empty_row(QList<TXFilter>& rows)
{
    if (rows.size() == 1 && rows.first().value.isEmpty())
        rows.clear();
}

}

// The daily-average window starts from the saved settings; an unreadable time falls back to 0:00
// for the start and 23:59 for the end.
FilterWindowLogic::FilterWindowLogic(TOptionData& options, TFilterLists& filters)
    : m_opt(options)
    , m_filters(filters)
    , m_start(setting_time(options.avetime1, QTime(0, 0)))
    , m_end(setting_time(options.avetime2, QTime(23, 59)))
{
}

void FilterWindowLogic::setMode(FilterMode mode)
{
    m_filters.mode = mode;
    // The old working row indexes the other list, so it is dropped before row 1 of the new list is
    // selected, which adds a default row when that list is empty.
    m_filters.workingRow = -1;
    clickGridRow(1);
}

QStringList FilterWindowLogic::connectorNames()
{
    QStringList names;
    for (const FilterConnector& c : kFilterConnectors)
        names << translate(c.shown);
    return names;
}

QStringList FilterWindowLogic::operatorNames()
{
    QStringList names;
    for (const FilterOperator& o : kFilterOperators)
        names << translate(o.shown);
    return names;
}

QStringList FilterWindowLogic::fieldNames() const
{
    QStringList names;
    if (m_filters.mode == FilterMode::patients) {
        for (const PatientFilterField& f : kPatientFilterFields)
            names << translate(f.shown);
    } else {
        for (const MeasurementFilterField& f : kMeasurementFilterFields)
            names << translate(f.shown);
    }
    return names;
}

QString FilterWindowLogic::gridCell(int gridRow, int column) const
{
    if (column < 0 || column >= kGridColumns || gridRow < 0 || gridRow >= kGridRows)
        return {};
    if (gridRow == 0) {
        static const char* const captions[kGridColumns] = {"Connector", "Field", "Condition", "Value"};
        return translate(captions[column]);
    }
    const QList<TXFilter>& list = rows();
    const int i = gridRow - 1;
    if (i >= list.size())
        return {};
    const TXFilter& r = list[i];
    const bool measurement = m_filters.mode == FilterMode::measurements;
    // Checked before any table is indexed with the row's connector, field or operator.
    if (!valid_filter_row(r, measurement))
        return {};
    if (column == 0)
        return translate(kFilterConnectors[r.connector].shown);
    if (r.connector != 0)
        return {};
    switch (column) {
    case 1:
        return measurement ? translate(kMeasurementFilterFields[r.field].shown) : translate(kPatientFilterFields[r.field].shown);
    case 2:
        return translate(kFilterOperators[r.oper].shown);
    default:
        return r.value;
    }
}

void FilterWindowLogic::clickGridRow(int gridRow)
{
    if (gridRow < 1)
        return;
    QList<TXFilter>& list = rows();
    // With three rows, grid row 4 gives index 3, equal to the size, so a default row is appended
    // and selected; grid row 6 gives index 5 and falls back to the last row, index 2.
    if (list.isEmpty())
        list.append(TXFilter{});
    int i = gridRow - 1;
    if (i == list.size())
        list.append(TXFilter{});
    else if (i > list.size())
        i = int(list.size()) - 1;
    m_filters.workingRow = i;
}

TXFilter* FilterWindowLogic::working()
{
    QList<TXFilter>& list = rows();
    const int i = m_filters.workingRow;
    // Null instead of a dangling pointer when nothing is selected or the list has become shorter
    // than the index.
    return i >= 0 && i < list.size() ? &list[i] : nullptr;
}

const TXFilter* FilterWindowLogic::current() const
{
    const QList<TXFilter>& list = rows();
    const int i = m_filters.workingRow;
    return i >= 0 && i < list.size() ? &list[i] : nullptr;
}

void FilterWindowLogic::setConnector(int index)
{
    if (TXFilter* r = working(); r && index >= 0 && index < int(kFilterConnectors.size()))
        r->connector = index;
}

void FilterWindowLogic::setField(int index)
{
    // The bound follows the mode, since patient and measurement fields come from different tables.
    const int count = m_filters.mode == FilterMode::patients ? int(kPatientFilterFields.size())
                                                             : int(kMeasurementFilterFields.size());
    if (TXFilter* r = working(); r && index >= 0 && index < count)
        r->field = index;
}

void FilterWindowLogic::setOperator(int index)
{
    if (TXFilter* r = working(); r && index >= 0 && index < int(kFilterOperators.size()))
        r->oper = index;
}

void FilterWindowLogic::setValue(const QString& value)
{
    if (TXFilter* r = working())
        r->value = value;
}

void FilterWindowLogic::deleteWorkingRow()
{
    QList<TXFilter>& list = rows();
    const int i = m_filters.workingRow;
    if (i < 0 || i >= list.size())
        return;
    list.removeAt(i);
    // Keeps a neighbour selected: deleting index 2 of three rows leaves two and selects index 1;
    // deleting the only row leaves no selection (-1).
    m_filters.workingRow = list.isEmpty() ? -1 : std::min(i, int(list.size()) - 1);
}

bool FilterWindowLogic::dailyAverage() const
{
    // Only the value 1 counts as on.
    return m_opt.dailyave == 1;
}

void FilterWindowLogic::setDailyAverage(bool on)
{
    m_opt.dailyave = on ? 1 : 0;
}

void FilterWindowLogic::setWindow(const QTime& start, const QTime& end)
{
    m_start = start;
    m_end = end;
}

bool FilterWindowLogic::useFilter(Tdbform& db)
{
    // Both lists are cleaned whatever the mode, and the working row is reset since the window
    // closes.
    drop_single_empty_row(m_filters.patients);
    drop_single_empty_row(m_filters.measurements);
    m_filters.workingRow = -1;
    // Tagging uses the window from setWindow or from the settings; its result is the method's only
    // way to fail.
    if (m_opt.dailyave == 1)
        return apply_daily_tags(db, m_start, m_end);
    return true;
}

void FilterWindowLogic::useNoFilter()
{
    // The time window in m_start and m_end is kept.
    m_filters.clear();
    m_opt.dailyave = 0;
}

QStringList FilterWindowLogic::filterFiles() const
{
    return filter_file_names(m_opt.programFolder);
}

bool FilterWindowLogic::saveFilter(const QString& name)
{
    // A name of only spaces is refused; otherwise ".f" is appended, so "my" is saved as "my.f".
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    return save_filter(filter_file_path(m_opt.programFolder, n + QStringLiteral(".f")), m_filters);
}

bool FilterWindowLogic::loadFilter(const QString& fileName)
{
    const bool ok = load_filter(filter_file_path(m_opt.programFolder, fileName), m_filters);
    return ok;
}

QString FilterWindowLogic::deleteQuestion(const QString& fileName)
{
    return translate("Delete the filter?") + QLatin1Char('\n') + fileName;
}

bool FilterWindowLogic::deleteFilter(const QString& fileName)
{
    const QString path = filter_file_path(m_opt.programFolder, fileName);
    // An empty path from filter_file_path ends here without touching the disk; otherwise the
    // result is whether the file was removed.
    return !path.isEmpty() && QFile::remove(path);
}

QString FilterWindowLogic::saveNamePrompt()
{
    return translate("Input filter name");
}

QString FilterWindowLogic::saveButtonText()
{
    return translate("Save");
}

QString FilterWindowLogic::deleteButtonText()
{
    return translate("Delete");
}

}
