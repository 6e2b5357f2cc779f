/*
 * Turns rows of the patient list into what the grid shows. row_facts reads a SQL record into
 * PatientRowFacts and tolerates missing columns. paint_cell, mail_icon and age_text derive a
 * cell's colours, icon and age text from those facts. The other functions build the
 * column-to-field map, the Total box and the status line from plain inputs, without touching the
 * database or a widget.
 */
#include "screens/patientgridrules.h"

#include "core/tpatient.h"
#include "core/translation.h"

#include <array>
#include <cmath>

namespace tv {

namespace {

// A column the query did not select, or a NULL value, gives fallback.
int int_of(const QSqlRecord& row, const char* name, int fallback = 0)
{
    const int i = row.indexOf(QLatin1String(name));
    return i < 0 || row.isNull(i) ? fallback : row.value(i).toInt();
}

// A missing column gives an empty string; values are trimmed, so a document of spaces counts as
// empty.
QString text_of(const QSqlRecord& row, const char* name)
{
    const int i = row.indexOf(QLatin1String(name));
    return i < 0 ? QString() : row.value(i).toString().trimmed();
}

}

QString grid_column_field(int column)
{
    static const std::array<const char*, kGridColumnCount> fields{
        "namp", "num_m", "d_m", "time", "sex", "b_date", "height", "weight", "ncart", "unread_mess"};
    // A column outside 0..9 gives an empty string instead of reading past the table.
    return column >= 0 && column < kGridColumnCount ? QString::fromLatin1(fields[column]) : QString();
}

PatientRowFacts row_facts(const QSqlRecord& row)
{
    PatientRowFacts f;
    f.id = text_of(row, "id");
    // A zero date reads as invalid; the zero date-time likewise.
    f.b_date = row.value(QStringLiteral("b_date")).toDate();
    f.cdate = row.value(QStringLiteral("cdate")).toDateTime();
    f.num_m = int_of(row, "num_m");
    // Falls back to -1, so a query without mcnt differs from a count of zero.
    f.mcnt = int_of(row, "mcnt", -1);
    f.control = int_of(row, "control");
    f.deregistered = int_of(row, "deregistered");
    f.unread_online = int_of(row, "unread_online");
    f.unread_answers = int_of(row, "unread_answers");
    f.unread_mess = int_of(row, "unread_mess");
    f.messages_left = int_of(row, "messages_left");
    f.messages_total = int_of(row, "messages_total");
    // A height or weight of 0 is no value for the analysis, so the card counts as incomplete.
    f.incomplete = int_of(row, "weight") <= 0 || int_of(row, "height") <= 0 || !f.b_date.isValid()
        || text_of(row, "ncart").isEmpty() || text_of(row, "sex").isEmpty();
    return f;
}

bool self_control_overdue(const QDateTime& cdate, const QDateTime& now)
{
    if (!cdate.isValid() || !now.isValid())
        return false;
    // msecsTo is negative once cdate has passed. ceil lets only a full day count: 1.5 days late
    // gives ceil(-1.5) = -2, which is overdue; 0.5 days late gives ceil(-0.5) = -0, which is not
    // below 0.
    const double days = static_cast<double>(now.msecsTo(cdate)) / 86400000.0;
    return std::ceil(days) < 0;
}

CellPaint paint_cell(const PatientRowFacts& row, int column, const CellContext& ctx)
{
    CellPaint p;
    // A row with id "0" never gets the incomplete tint.
    const bool real = row.id != QLatin1String("0");
    if (column == 0 && real && row.incomplete) {
        p.hasBackground = true;
        p.background = gridcolour::incompleteCard;
        p.text = gridcolour::black;
    }
    // The highlight replaces the incomplete tint. Any later fill turns the highlight off again, so
    // state colours show even on the current row.
    if (ctx.highlighted) {
        p.highlight = true;
        p.hasBackground = false;
    }
    // With the database closed, only the tint and the highlight apply.
    if (!ctx.databaseOpen)
        return p;
    auto fill = [&p](unsigned colour) {
        p.hasBackground = true;
        p.background = colour;
        p.highlight = false;
    };
    // Later fills win. A selected, deregistered row with unread online messages ends unreadOnline,
    // except in column 0, which the last step turns back to the selected colour.
    if (ctx.selected)
        fill(gridcolour::selected);
    if (!ctx.paspMode) {
        // An overdue date counts only for a patient with measurements.
        if (self_control_overdue(row.cdate, ctx.now) && row.num_m > 0)
            fill(gridcolour::selfControlOverdue);
        if (row.control > 0)
            fill(gridcolour::critical);
        if (row.deregistered == 1)
            fill(gridcolour::deregistered);
        if (row.unread_online > 0)
            fill(gridcolour::unreadOnline);
    }
    if (column == 0 && ctx.selected)
        fill(gridcolour::selected);
    return p;
}

QString age_text(const QDate& birth, const QDate& today)
{
    if (!birth.isValid() || !today.isValid())
        return {};
    // age_on is given a TPatient holding only the birth date; the month count read below comes
    // from that same object.
    TPatient p;
    p.b_date = birth;
    const int years = age_on(p, today);
    if (years >= 1)
        return QString::number(years);
    // Checked after the years, so a birth date in the future gives empty text instead of a month
    // count.
    if (birth > today)
        return {};
    if (p.age_months >= 1)
        return QString::number(p.age_months) + translate(" m.");
    return QStringLiteral("<1") + translate(" m.");
}

MailIcon mail_icon(const PatientRowFacts& row)
{
    // The order sets priority: unread answers show the answered icon unless unread online messages
    // exist, and unread plain messages show the question icon only without either of those.
    if (row.unread_online > 0)
        return MailIcon::question;
    if (row.unread_answers > 0)
        return MailIcon::answered;
    if (row.unread_mess > 0)
        return MailIcon::question;
    if (row.messages_left > 0 || row.messages_total > 0)
        return MailIcon::plain;
    return MailIcon::none;
}

QString total_box_text(int rows, int selectedPatients, bool databaseOpen)
{
    // A closed database always shows "0". For example, 120 rows with 3 selected patients gives
    // "120/3".
    if (!databaseOpen)
        return QStringLiteral("0");
    QString text = QString::number(rows);
    if (selectedPatients > 0)
        text += QLatin1Char('/') + QString::number(selectedPatients);
    return text;
}

StatusLine status_line(const StatusLineInput& in)
{
    StatusLine line;
    if (!in.databaseOpen) {
        line.text = translate("Database") + translate(" not ") + translate(" opened");
        return line;
    }
    const QString database = translate("Database ") + in.databaseName;
    if (!in.networking) {
        line.text = database + translate(" opened");
    } else {
        QString head;
        switch (in.mode) {
        case AwpMode::ordinary:
            head = translate("Connected to server");
            break;
        case AwpMode::hospital:
            // The served codes follow the parenthesis directly, comma-joined: code A serving B and
            // C gives "Hospital AWP (A)B,C".
            head = translate("Hospital AWP") + QStringLiteral(" (") + in.awpCode + QLatin1Char(')')
                + in.servedAwps.join(QLatin1Char(','));
            break;
        case AwpMode::central:
            head = translate("Central AWP") + QStringLiteral(" (") + in.awpCode + QLatin1Char(')');
            break;
        case AwpMode::consultant:
            head = translate("Consultant AWP") + QStringLiteral(" (") + in.awpCode + QLatin1Char(')');
            break;
        }
        line.text = head + QStringLiteral(". ") + database;
    }
    // Appended to whichever text was built, including the plain "opened" one, and turns the line
    // red.
    if (in.localCopy) {
        line.red = true;
        line.text += translate(" Local copy");
    }
    return line;
}

}
