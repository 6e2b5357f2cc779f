/*
 * Writes ExcelExport data to an xlsx file through libxlsxwriter. write_excel_workbook creates the
 * workbook and its shared Formats, then adds sheets in a fixed order: a patient summary, one
 * measurement sheet per patient, and the statistics sheet when present. Each sheet is named
 * through excel_sheet_name against the names already used. Each write_* helper wraps its worksheet
 * in a Sheet, which writes the cells and records the longest shown text per column so that
 * setWidths can size the columns after the last row. The file itself is produced only when the
 * workbook is closed at the end.
 */
#include "report/excelworkbook.h"

#include "analysis/indexpatient.h"
#include "analysis/parametertable.h"
#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"
#include "core/translation.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tv {

namespace {

// Sheet names are cut to this length, and excel_sheet_name counts any numbered suffix against it
// too.
constexpr int kMaxSheetName = 31;
// Bounds in character units that setWidths clamps every column width into.
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;

// Lets unique_ptr close the workbook on every early return from write_excel_workbook.
struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

// The formats of one workbook, made once.
struct Formats {
    lxw_format* header = nullptr;
    lxw_format* date = nullptr;
    lxw_format* time = nullptr;
    std::map<int, lxw_format*> decimals; // by number of decimals

    // Returns the cached format for `places` decimals and creates it on first use, so each decimal
    // count adds one workbook format. 0 or fewer gives the code "0"; 3 gives "0.000".
    lxw_format* number(lxw_workbook* wb, int places)
    {
        auto it = decimals.find(places);
        if (it != decimals.end())
            return it->second;
        lxw_format* f = workbook_add_format(wb);
        const std::string code = places <= 0 ? std::string("0") : "0." + std::string(static_cast<std::size_t>(places), '0');
        format_set_num_format(f, code.c_str());
        decimals.emplace(places, f);
        return f;
    }
};

// One sheet being written, remembering how wide each column's texts are.
class Sheet {
public:
    Sheet(lxw_worksheet* ws, Formats& formats) : m_ws(ws), m_formats(formats) {}

    // Titles go into row 0, which is why every writer starts its data at row 1.
    void header(const QStringList& titles)
    {
        for (int c = 0; c < titles.size(); ++c)
            text(0, c, titles[c], m_formats.header);
        // The titles stay in view while the rows scroll.
        worksheet_freeze_panes(m_ws, 1, 0);
    }
    // An empty text leaves the cell blank and does not widen the column; the recorded length
    // counts QString units, not UTF-8 bytes.
    void text(int row, int col, const QString& value, lxw_format* format = nullptr)
    {
        if (value.isEmpty())
            return;
        const QByteArray utf8 = value.toUtf8();
        worksheet_write_string(m_ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), utf8.constData(),
                               format);
        fit(col, value.size());
    }
    // A number cell has no text to measure, so the caller passes the length of the text as shown.
    void number(int row, int col, double value, lxw_format* format, int shownLength)
    {
        worksheet_write_number(m_ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, format);
        fit(col, shownLength);
    }
    void date(int row, int col, const QDate& d)
    {
        if (!d.isValid())
            return;
        // Zero time fields make this a date alone; the width of 10 below matches "dd.mm.yyyy".
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_datetime(m_ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), &dt,
                                 m_formats.date);
        fit(col, 10);
    }
    void time(int row, int col, const QTime& t)
    {
        if (!t.isValid())
            return;
        // Zero year, month and day make this a pure time of day; the width of 5 below matches
        // "hh:mm".
        lxw_datetime dt{0, 0, 0, t.hour(), t.minute(), static_cast<double>(t.second())};
        worksheet_write_datetime(m_ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), &dt,
                                 m_formats.time);
        fit(col, 5);
    }
    // Every column as wide as its longest text, within reason.
    void setWidths()
    {
        for (const auto& [col, length] : m_lengths) {
            // For example, a longest text of 20 gives 20 * 1.1 + 2 = 24; a text of 2 gives 4.2,
            // raised to 6; a text of 100 gives 112, cut to 60.
            const double width = std::clamp(length * 1.1 + 2, kMinWidth, kMaxWidth);
            worksheet_set_column(m_ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, nullptr);
        }
    }

private:
    void fit(int col, qsizetype length)
    {
        // operator[] starts an unseen column at 0, so its first text sets the length.
        int& longest = m_lengths[col];
        longest = std::max(longest, static_cast<int>(length));
    }

    lxw_worksheet* m_ws;
    Formats& m_formats;
    std::map<int, int> m_lengths;
};

QString tr(const char* text)
{
    return translate(text);
}

// Empty when the stored sex code is not recognised, which leaves the Gender cell blank.
QString gender_text(const QString& sex)
{
    const std::string s = sex.toStdString();
    if (!IsSexKnown(s))
        return {};
    return IsMale(s) ? tr("Male") : tr("Female");
}

void write_patients(lxw_workbook* wb, lxw_worksheet* ws, Formats& formats, const QList<ExcelPatient>& patients)
{
    Sheet sheet(ws, formats);
    sheet.header({tr("Name"), tr("Document"), tr("Date of birth"), tr("Gender"), tr("Height"), tr("Weight"),
                  tr("Diagnosis"), tr("Information"), tr("Division"), tr("Category"), tr("Queue"), tr("Disease code"),
                  tr("AWP code"), tr("Measurements")});
    // One whole-number format shared by the height and the measurement count.
    lxw_format* whole = formats.number(wb, 0);
    int row = 1;
    for (const ExcelPatient& e : patients) {
        const TPatient& p = e.patient;
        int col = 0;
        sheet.text(row, col++, p.namp);
        sheet.text(row, col++, p.ncart);
        sheet.date(row, col++, p.b_date);
        sheet.text(row, col++, gender_text(p.sex));
        // A height or weight of 0 or less counts as missing: col still advances so later fields
        // stay under their titles.
        if (p.height > 0)
            sheet.number(row, col, p.height, whole, 3);
        ++col;
        if (p.weight > 0)
            sheet.number(row, col, p.weight, nullptr, static_cast<int>(QString::number(p.weight).size()));
        ++col;
        // Seven trimmed fields in header order, Diagnosis through AWP code; blank ones leave empty
        // cells.
        for (const QString& t : {p.diagnoz, p.notes, p.divfld, p.catfld, p.quefld, p.icdfld, p.armcode_s})
            sheet.text(row, col++, t.trimmed());
        // The count of listed measurements, sized as 4 shown characters.
        sheet.number(row, col++, static_cast<double>(e.measurements.size()), whole, 4);
        ++row;
    }
    sheet.setWidths();
}

void write_measurements(lxw_workbook* wb, lxw_worksheet* ws, Formats& formats, const QList<TParm>& measurements)
{
    Sheet sheet(ws, formats);
    QStringList titles{tr("Date"), tr("Time")};
    // One title per ParameterTable entry, in table order; the values below go to column 2 + i by
    // parameter index.
    for (const ParameterInfo& p : ParameterTable()) {
        const QString unit = QString::fromUtf8(p.unit.data(), static_cast<qsizetype>(p.unit.size())).trimmed();
        const QString name = translate(QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size())));
        // The title is "name, unit" with both translated, or the name alone when the unit is
        // blank.
        titles << (unit.isEmpty() ? name : name + QStringLiteral(", ") + translate(unit));
    }
    titles << tr("Conditions");
    sheet.header(titles);
    int row = 1;
    for (const TParm& m : measurements) {
        // An invalid date or time is skipped by Sheet, leaving the cell empty.
        sheet.date(row, 0, date_of_day_number(m.d_m));
        sheet.time(row, 1, measurement_time(m.time));
        const ParameterValues v = ParameterValuesOf(m);
        for (int i = 0; i < kParameterCount; ++i) {
            const double value = v[static_cast<std::size_t>(i)];
            // 0 is "missing": left empty rather than shown as a measured zero.
            if (value == 0 || !std::isfinite(value))
                continue;
            // Each value is rounded to its parameter's display step and shown with that step's
            // decimals. The width counts the text at that many places, for example 4 for 12.3 at 1
            // place.
            const int places = StepDecimals(Parameter(i).step);
            const double rounded = RoundToStep(i, value);
            sheet.number(row, 2 + i, rounded, formats.number(wb, places),
                         static_cast<int>(QString::number(rounded, 'f', places).size()));
        }
        // The conditions text follows the last parameter column.
        sheet.text(row, 2 + kParameterCount, m.cond.trimmed());
        ++row;
    }
    sheet.setWidths();
}

void write_statistics(lxw_workbook* wb, lxw_worksheet* ws, Formats& formats, const ExcelStatistics& s)
{
    Sheet sheet(ws, formats);
    // A blank title sits above the row captions, so value column c lands in sheet column 1 + c.
    sheet.header(QStringList{QString()} + s.columns);
    // One format for the whole table, at s.decimals places.
    lxw_format* f = formats.number(wb, s.decimals);
    int row = 1;
    for (const auto& [caption, values] : s.rows) {
        sheet.text(row, 0, caption);
        for (int c = 0; c < values.size(); ++c)
            if (std::isfinite(values[c]))
                sheet.number(row, 1 + c, values[c], f,
                             static_cast<int>(QString::number(values[c], 'f', s.decimals).size()));
        ++row;
    }
    sheet.setWidths();
}

} // namespace

// Tries the formats in turn on the trimmed text and returns the first valid parse. When none
// matches, it returns an invalid QTime, which Sheet::time skips.
QTime measurement_time(const QString& text)
{
    for (const char* format : {"hh:mm:ss", "hh:mm", "h:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QLatin1String(format));
        if (t.isValid())
            return t;
    }
    return {};
}

QString excel_sheet_name(const QString& wanted, const QStringList& taken)
{
    // simplified() collapses whitespace runs. Each character the format refuses then becomes a
    // space, and whitespace is collapsed again.
    QString base = wanted.simplified();
    for (QChar& c : base)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char(' ');
    base = base.simplified();
    // A leading or trailing apostrophe is refused too.
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    // Names are compared without regard to case, so "Ivanov" and "IVANOV" collide.
    auto taken_ci = [&taken](const QString& name) {
        return std::any_of(taken.begin(), taken.end(),
                           [&name](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
    };
    QString name = base.left(kMaxSheetName).trimmed();
    // Repeats get " (2)", " (3)" and so on, with the base cut so that name and suffix fit in 31.
    // For example, a 40-character base becomes its first 27 characters plus " (2)".
    for (int n = 2; taken_ci(name); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(kMaxSheetName - suffix.size()).trimmed() + suffix;
    }
    return name;
}

bool write_excel_workbook(const ExcelExport& data, const QString& path, QString* error)
{
    // Stores the reason when the caller asked for one, and returns false for a direct return.
    auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Converts the path to the local file-system encoding that the C library expects.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* raw = workbook_new(file.constData());
    if (!raw)
        return failed(QStringLiteral("cannot create the workbook"));
    // From here the closer owns the workbook, so every failing return still closes it.
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(raw);

    Formats formats;
    formats.header = workbook_add_format(raw);
    format_set_bold(formats.header);
    format_set_bottom(formats.header, LXW_BORDER_THIN);
    formats.date = workbook_add_format(raw);
    format_set_num_format(formats.date, "dd.mm.yyyy");
    formats.time = workbook_add_format(raw);
    format_set_num_format(formats.time, "hh:mm");

    QStringList names;
    // Records each chosen name before the next sheet is added, so later sheets avoid it; returns
    // null when the library cannot add the sheet.
    auto add_sheet = [&](const QString& wanted) {
        const QString name = excel_sheet_name(wanted, names);
        names << name;
        const QByteArray utf8 = name.toUtf8();
        return workbook_add_worksheet(raw, utf8.constData());
    };

    lxw_worksheet* patients = add_sheet(tr("Patients"));
    if (!patients)
        return failed(QStringLiteral("cannot add a sheet"));
    write_patients(raw, patients, formats, data.patients);
    for (const ExcelPatient& e : data.patients) {
        // A patient with a blank name gets a sheet named after his key.
        lxw_worksheet* ws = add_sheet(e.patient.namp.trimmed().isEmpty() ? e.patient.id : e.patient.namp);
        if (!ws)
            return failed(QStringLiteral("cannot add a sheet"));
        write_measurements(raw, ws, formats, e.measurements);
    }
    if (data.statistics) {
        lxw_worksheet* ws = add_sheet(data.statistics->sheetName);
        if (!ws)
            return failed(QStringLiteral("cannot add a sheet"));
        write_statistics(raw, ws, formats, *data.statistics);
    }
    // release() hands the workbook over so it is closed exactly once; closing writes the file, and
    // its error code becomes the reported reason.
    const lxw_error closed = workbook_close(wb.release());
    if (closed != LXW_NO_ERROR)
        return failed(QString::fromUtf8(lxw_strerror(closed)));
    return true;
}

}
