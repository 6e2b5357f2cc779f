#pragma once

// Treatment schemes without the database: the option tags, the origin type, the
// periods the statistics window and the graphs use, the listing numbers, the checks
// of the "Save" action, the line breaks of the scheme report, and the drug-class
// table keyed by the hemodynamic pattern.

#include "analysis/tmmax.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// One `schemes` row as text, the way the statements read it.
struct SchemeRow {
    std::string sch_id;
    std::string sch_pid;
    std::string sch_datebeg; // "yyyy-mm-dd hh:nn:ss"
    std::string sch_dateend;
    std::string sch_edit;
    std::string sch_findate;
    std::string sch_author;
    std::string sch_authawp;
    std::string sch_name;
    std::string sch_desc;
    std::string sch_finished; // "0" or "1"
    std::string sch_type;     // "c2a", "a2c" or "onl"
    std::string sch_options;
};

// "<degree>d</degree><graph_color>c</graph_color><trend_color>c</trend_color>"
std::string SchemeOptions(int degree, int color);
// The text between "<tag>" and "</tag>"; empty when the tag is missing.
std::string SchemeOption(std::string_view options, std::string_view tag);

// "onl" for an online scheme, else "c2a" at the central AWP (centralawp = 1), else "a2c".
std::string SchemeType(bool online, int centralawp);
// "online" for an online scheme, else the AWP code trimmed.
std::string SchemeAuthorAwp(bool online, std::string_view armcode);

using SchemeTime = std::chrono::sys_seconds;

// "yyyy-mm-dd hh:nn:ss" (or just the date); nullopt when it is not a valid date.
std::optional<SchemeTime> ParseSchemeTime(std::string_view text);
std::string FormatSchemeTime(SchemeTime t);   // "yyyy-mm-dd hh:nn:ss"
std::string FormatDisplayDate(SchemeTime t);  // "dd.mm.yyyy"

struct SchemePeriod {
    std::string patientId;
    SchemeTime begin{};
    SchemeTime end{};
    std::string number; // 1-based position
    std::string description;
    std::string author;
    std::string degree;      // option "degree"
    int fixedColor = 16512;
    std::string graphColor;  // option "graph_color"
};

// Periods in the order of the rows: each ends where the next begins, the last one
// year (365 days) after today. A row whose start cannot be read begins at the
// previous period's begin (or at today for the first), so the count still matches.
std::vector<SchemePeriod> SchemePeriods(const std::vector<SchemeRow>& rows, std::chrono::sys_days today);
// The statistics window's line: begin date + " " + description + " (" + author + ")".
std::string SchemePeriodLine(const SchemePeriod& period);
// The period a moment belongs to (begin <= t < end), or -1.
int SchemePeriodAt(const std::vector<SchemePeriod>& periods, SchemeTime t);

// The "№" of list row i (0 = newest) of count rows: count, count - 1, ... 1.
int SchemeListNumber(int row, int count);

// The "Save" action of the schemes window.
struct SchemeSaveInput {
    std::string editedId;        // empty for a new scheme
    std::string doctor;          // "Doctor" field
    std::string consultingDoctor;// "Consulting doctor" field
    std::string appointments;    // the appointment text, several lines
};
struct SchemeSave {
    std::string message;  // non-empty: show it and stop
    bool update = false;  // rewrite editedId, else insert a new scheme
    std::string author;
    std::string description;
    bool online = false;        // a new scheme set by the consulting doctor only
    bool raiseUnread = false;   // set unread_online for the patient
};
SchemeSave PrepareSchemeSave(const SchemeSaveInput& input);

// Line breaks of the scheme report: for k = 1 .. ceil(length / 60) the character at
// position 60k - 7 (1-based, in characters) becomes a line break when it is a blank,
// otherwise a break is inserted before position 60k - 8. Positions past the end are
// left alone.
std::string BreakSchemeDescription(std::string_view description);

// Class of a mean against a range: 0 within (bounds included), 1 above, 2 below.
int RangeClass(double mean, const TMMaxRow& row);
// 9 * HR class + 3 * SVR class + SV class with rows 7, 18 and 10 of the set; 0 when
// the set lacks one of them.
int drug_class_key(double meanHr, double meanSvr, double meanSv, const TMMax& set);
// The three fields of row key (0 .. 26); three empty texts for another key.
std::array<std::string, 3> drug_class_text(int key);

} // namespace tv
