#pragma once

#include <QList>
#include <QString>
#include <array>

namespace tv {

// One row of a filter: indices into the connector, field and operator tables and the value
// the user typed.
struct TXFilter {
    int connector = 0;
    int field = 0;
    int oper = 0;
    QString value;
    bool operator==(const TXFilter&) const = default;
};

struct FilterConnector {
    const char* shown;
    const char* sql;
};
struct FilterOperator {
    const char* shown; // as shown in the row grid
    const char* sql;
    bool wraps;        // the value is matched anywhere in the field ("%" around it)
};
struct PatientFilterField {
    const char* shown;
    const char* column;
};
struct MeasurementFilterField {
    const char* shown;
    const char* column; // nullptr for the age
    int digits;         // rounding digits in the averaged list; -1 when not averaged
};

inline constexpr std::array<FilterConnector, 5> kFilterConnectors{{
    {" ", ""},
    {"And", " AND "},
    {"Or", " OR "},
    {"(", "("},
    {")", ")"},
}};

inline constexpr std::array<FilterOperator, 6> kFilterOperators{{
    {"More", " > ", false},
    {"Less", " < ", false},
    {"Equals to", " = ", false},
    {"Not equal to", " <> ", false},
    {"Contains", " LIKE ", true},
    {"Contains no", " NOT LIKE ", true},
}};

inline constexpr std::array<PatientFilterField, 13> kPatientFilterFields{{
    {"Name", "p.namp"},
    {"Document", "p.ncart"},
    {"Date of birth", "p.b_date"},
    {"Weight", "p.weight"},
    {"Height", "p.height"},
    {"Gender", "p.sex"},
    {"Diagnosis", "p.diagnoz"},
    {"Information", "p.notes"},
    {"Division", "p.divfld"},
    {"Category", "p.catfld"},
    {"Queue", "p.quefld"},
    {"Disease code", "p.icdfld"},
    {"Last measured", "p.d_m"},
}};

// The first 22 are the result parameters in the order of the parameter table.
inline constexpr std::array<MeasurementFilterField, 28> kMeasurementFilterFields{{
    {"SBP", "a.maxk", 0},
    {"DBP", "a.mink", 0},
    {"BPl", "a.p_si", 0},
    {"MAP", "a.p_m", 0},
    {"BPp", "a.p_puls", 0},
    {"BPa", "a.V_izgn", 0},
    {"BPstr", "a.p_break", 0},
    {"HR", "a.m_p", 0},
    {"CO", "a.mo", 1},
    {"CI", "a.si", 1},
    {"SV", "a.uo", 0},
    {"SVI", "a.ui", 0},
    {"VSS", "a.Osv", 0},
    {"LVSP", "a.Mslj", 1},
    {"EE", "a.R_e", 1},
    {"BFV", "a.omega", 0},
    {"PWV", "a.cpw", 0},
    {"SVC", "a.ccc", 2},
    {"SVR", "a.pref", 0},
    {"SPVR", "a.f_upref", 0},
    {"FS", "a.fs", 2},
    {"BA ", "a.ba", 0},
    {"Conditions", "a.Cond", -1},
    {"Date", "a.d_m", -1},
    {"Time", "a.time", -1},
    {"Day of week", "WEEKDAY(a.d_m)", -1},
    {"Month", "MONTH(a.d_m)", -1},
    {"Age", nullptr, -1},
}};

inline constexpr int kAgeField = 27;
inline constexpr int kAveragedFieldCount = 22; // fields 0..21 are averaged in the daily list

// Which list the filter window edits.
enum class FilterMode { patients, measurements };

// The two filter lists of the process and the filter window's editing state.
struct TFilterLists {
    QList<TXFilter> patients;
    QList<TXFilter> measurements;
    int workingRow = -1; // row being edited in the filter window, -1 when none
    FilterMode mode = FilterMode::patients;

    QList<TXFilter>& edited() { return mode == FilterMode::patients ? patients : measurements; }
    const QList<TXFilter>& edited() const { return mode == FilterMode::patients ? patients : measurements; }
    bool hasRows() const { return !patients.isEmpty() || !measurements.isEmpty(); }
    void clear()
    {
        patients.clear();
        measurements.clear();
        workingRow = -1;
    }
};

// True when every index of `row` is inside its table (fields of the measurement list when
// `measurement`).
bool valid_filter_row(const TXFilter& row, bool measurement);

}
