#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace tv {

// Columns of the main window's patient grid, in order.
enum class GridColumn { name = 0, total, date, time, sex, age, height, weight, document, mail };
inline constexpr int kGridColumnCount = 10;
// The `adpatient` column behind each grid column (the Age column shows `b_date`).
QString grid_column_field(int column);

// What the grid needs to know of one list row to paint it.
struct PatientRowFacts {
    QString id;
    bool incomplete = false; // weight, height, birth date, document or sex missing
    QDateTime cdate;         // next self-control date; invalid when not set
    int num_m = 0;
    int mcnt = -1;           // matching measurements while a measurement filter is in force
    int control = 0;
    int deregistered = 0;
    int unread_online = 0;
    int unread_answers = 0;
    int unread_mess = 0;
    int messages_left = 0;
    int messages_total = 0;
    QDate b_date;            // invalid when not recorded
};
PatientRowFacts row_facts(const QSqlRecord& row);

// Colours as 0xRRGGBB.
namespace gridcolour {
inline constexpr unsigned incompleteCard = 0xF2FFDF;
inline constexpr unsigned text = 0x4A4A4A;
inline constexpr unsigned black = 0x000000;
inline constexpr unsigned selected = 0x00FF00;
inline constexpr unsigned selfControlOverdue = 0xF9D506;
inline constexpr unsigned critical = 0xFF8080;
inline constexpr unsigned deregistered = 0xDDDDDD;
inline constexpr unsigned unreadOnline = 0x93DA0E;
inline constexpr unsigned window = 0xCBC1FF;
inline constexpr unsigned filterInForce = 0x9684FF;
inline constexpr unsigned titleRow = 0xDCF9B0;
}

// A colour as the number the older program showed for it: the Windows COLORREF value
// 0x00BBGGRR (blue in the high byte) written as a decimal integer.
inline constexpr unsigned windows_colour_number(unsigned rgb)
{
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// How one cell is painted: a background of its own, or the system highlight, or neither.
struct CellPaint {
    bool hasBackground = false;
    unsigned background = 0;
    bool highlight = false; // the system highlight colours (current row / grid selection)
    unsigned text = gridcolour::text;
};

struct CellContext {
    bool databaseOpen = true;
    bool paspMode = false;   // patients keyed by `pasp`: the state colours are not shown
    bool highlighted = false; // current row or in the grid's own selection
    bool selected = false;    // in the patient selection ("pb")
    QDateTime now;
};

// The cell rules in their order; a later rule overrides an earlier one.
CellPaint paint_cell(const PatientRowFacts& row, int column, const CellContext& ctx);

// True when the self-control date lies at least a full day in the past.
bool self_control_overdue(const QDateTime& cdate, const QDateTime& now);

// The Age column: whole years from one year on, else months and " m." ("<1 m." under a
// month); empty without a birth date.
QString age_text(const QDate& birth, const QDate& today);

enum class MailIcon { none, question, answered, plain };
MailIcon mail_icon(const PatientRowFacts& row);

// The "Total:" box: the row count, and "/" with the number of selected patients.
QString total_box_text(int rows, int selectedPatients, bool databaseOpen);

// The kind of workstation named on the status line.
enum class AwpMode { ordinary, hospital, central, consultant };
struct StatusLineInput {
    bool databaseOpen = false;
    QString databaseName;
    bool networking = false;
    AwpMode mode = AwpMode::ordinary;
    QString awpCode;
    QStringList servedAwps;
    bool localCopy = false;
};
struct StatusLine {
    QString text;
    bool red = false;
};
StatusLine status_line(const StatusLineInput& in);

}
