#pragma once

#include "db/txfilter.h"

#include <QString>
#include <QStringList>
#include <QTime>

namespace tv {

struct TOptionData;
class Tdbform;

// What the filter window ("Filtration") does, without the window: the row grid, the edit
// controls bound to the working row, the buttons and the filter files. The window forwards
// its events here and shows the state it reads back.
class FilterWindowLogic {
public:
    static constexpr int kGridRows = 20;
    static constexpr int kGridColumns = 4;

    FilterWindowLogic(TOptionData& options, TFilterLists& filters);

    // "Patients " / "Measurements": the list being edited; grid row 1 is then selected.
    void setMode(FilterMode mode);
    FilterMode mode() const { return m_filters.mode; }

    // Items of the connector, field (of the list being edited) and operator combos.
    static QStringList connectorNames();
    static QStringList operatorNames();
    QStringList fieldNames() const;

    // Text of a grid cell: captions in row 0, list row r in grid row r + 1. A row whose
    // connector is not the blank one shows only its connector.
    QString gridCell(int gridRow, int column) const;

    // Selecting grid row r selects list row r - 1: an empty list first gets a default row,
    // the row just after the last appends one, rows further below select the last row.
    void clickGridRow(int gridRow);
    int workingRow() const { return m_filters.workingRow; }
    int workingGridRow() const { return m_filters.workingRow < 0 ? -1 : m_filters.workingRow + 1; }
    // The working row, or nullptr when none.
    const TXFilter* current() const;

    // The edit controls store into the working row at once.
    void setConnector(int index);
    void setField(int index);
    void setOperator(int index);
    void setValue(const QString& value);
    void deleteWorkingRow();

    // "Average daily values on time interval" and its two time pickers.
    bool dailyAverage() const;
    void setDailyAverage(bool on);
    QTime windowStart() const { return m_start; }
    QTime windowEnd() const { return m_end; }
    void setWindow(const QTime& start, const QTime& end);

    // "Use filter": a list of exactly one row with an empty value becomes empty; with daily
    // averaging on the measurements are tagged. False when tagging failed. The window closes.
    bool useFilter(Tdbform& db);
    // "Use no filter": both lists empty, daily averaging off. The window closes.
    void useNoFilter();

    // The filter files ("NAME.f") of system/filters.
    QStringList filterFiles() const;
    // Saves both lists as "NAME.f"; false for an empty name or a name leading outside the folder.
    bool saveFilter(const QString& name);
    // Loads a file of the list into both lists.
    bool loadFilter(const QString& fileName);
    // The question asked before deleting, with "Delete" on the confirming button.
    static QString deleteQuestion(const QString& fileName);
    bool deleteFilter(const QString& fileName);

    static QString saveNamePrompt();  // "Input filter name"
    static QString saveButtonText();  // "Save"
    static QString deleteButtonText(); // "Delete"

private:
    QList<TXFilter>& rows() { return m_filters.edited(); }
    const QList<TXFilter>& rows() const { return m_filters.edited(); }
    TXFilter* working();

    TOptionData& m_opt;
    TFilterLists& m_filters;
    QTime m_start;
    QTime m_end;
};

}
