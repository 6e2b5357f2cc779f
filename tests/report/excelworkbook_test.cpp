// The Excel export read back from the written file: sheets, values as numbers and dates,
// formats, headers in the interface language, the frozen header row and the widths.
#include "core/translation.h"
#include "report/excelworkbook.h"
#include "reporttesting.h"
#include "support/tempdatafolder.h"
#include "support/xlsxbook.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tv;
using tv::test::XlsxBook;
using tv::test::XlsxCell;

namespace {

// Excel's day number of a date (day 0 is 30.12.1899).
double serial(const QDate& d)
{
    // daysTo counts whole days, so the serial carries no time of day.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(d));
}

class ExcelExport_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::report_application();
        // Headers and sheet titles depend on the selected language, so English is fixed before the
        // data is built.
        select_language(QStringLiteral("en"));
        ExcelPatient first;
        first.patient.id = QStringLiteral("p1");
        // A slash and brackets are not allowed in sheet names, so this patient's sheet becomes
        // "Иванов Пётр 2", while the Patients sheet keeps the name as written.
        first.patient.namp = QStringLiteral("Иванов/Пётр [2]");
        first.patient.sex = QStringLiteral("M");
        first.patient.b_date = QDate(1961, 4, 12);
        first.patient.height = 176;
        first.patient.weight = 81.5;
        first.patient.diagnoz = QStringLiteral("Essential hypertension");
        TParm m;
        m.d_m = day_number(QDate(2026, 3, 2));
        m.time = QStringLiteral("09:30");
        m.maxk = 124;
        m.mink = 78;
        m.m_p = 70;
        m.mo = 6.04;
        m.ccc = 1.234;
        m.fs = 0.6126;
        m.omega = 0; // missing
        m.cond = QStringLiteral("at rest");
        first.measurements = {m};
        m.d_m = day_number(QDate(2026, 3, 3));
        m.time = QStringLiteral("18:05");
        m.maxk = 131;
        first.measurements << m;
        ExcelPatient second;
        second.patient.id = QStringLiteral("p2");
        second.patient.namp = first.patient.namp; // two patients of one name
        data.patients = {first, second};
        // Adds one statistics row with n of 2, a mean of 127.5 and a NaN deviation; the NaN leaves
        // its cell empty.
        data.statistics = ExcelStatistics{QStringLiteral("Statistics"),
                                          {QStringLiteral("n"), QStringLiteral("Mean"), QStringLiteral("SD")},
                                          {{QStringLiteral("Systolic BP"), {2, 127.5, std::nan("")}}},
                                          1};
    }

    XlsxBook written()
    {
        const QString path = folder.filePath(QStringLiteral("export.xlsx"));
        QString error;
        // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns
        // a value. A failed write still yields a reader on the path.
        EXPECT_TRUE(write_excel_workbook(data, path, &error)) << error.toStdString();
        return XlsxBook(path);
    }

    test::TempDataFolder folder;
    ExcelExport data;
};

TEST_F(ExcelExport_, SheetPerPatientWithValidUniqueNames)
{
    const XlsxBook book = written();
    // The order is the Patients sheet, one sheet per patient, then Statistics. The second patient
    // with the same name gets " (2)".
    EXPECT_EQ(book.sheets(), (QStringList{QStringLiteral("Patients"), QStringLiteral("Иванов Пётр 2"),
                                          QStringLiteral("Иванов Пётр 2 (2)"), QStringLiteral("Statistics")}));
    // A name too long for a sheet is cut to 31 characters, its repeat keeps the number.
    const QString longName(40, QLatin1Char('x'));
    EXPECT_EQ(excel_sheet_name(longName, {}).size(), 31);
    // The taken name is upper-case X and still counts as a clash, so the comparison ignores case.
    // Twenty-seven characters plus " (2)" keeps the name at 31.
    EXPECT_EQ(excel_sheet_name(longName, {QString(31, QLatin1Char('X'))}), QString(27, QLatin1Char('x')) + " (2)");
    // Quotes, the star and the question mark are stripped, and an empty result falls back to
    // "Sheet".
    EXPECT_EQ(excel_sheet_name(QStringLiteral("'*?'"), {}), QStringLiteral("Sheet"));
}

TEST_F(ExcelExport_, MeasurementsAreDatesAndRoundedNumbers)
{
    const XlsxBook book = written();
    const QString sheet = QStringLiteral("Иванов Пётр 2");
    EXPECT_EQ(book.cell(sheet, "A1").value, QStringLiteral("Date"));
    EXPECT_EQ(book.cell(sheet, "C1").value, QStringLiteral("Systolic BP, mmHg"));
    EXPECT_EQ(book.cell(sheet, "Y1").value, QStringLiteral("Conditions"));

    const struct {
        const char* ref;
        double value;
        const char* format;
    } numbers[] = {
        {"A2", serial(QDate(2026, 3, 2)), "dd.mm.yyyy"},
        {"B2", (9 * 60 + 30) / 1440.0, "hh:mm"},
        {"A3", serial(QDate(2026, 3, 3)), "dd.mm.yyyy"},
        {"C2", 124, "0"},
        {"C3", 131, "0"},
        {"J2", 70, "0"},
        {"K2", 6.0, "0.0"},   // cardiac output to 0.1
        {"T2", 1.23, "0.00"}, // compliance to 0.01
        {"W2", 0.613, "0.000"},
    };
    // The written value itself is rounded, not only shown rounded: 6.04 becomes 6.0, 1.234 becomes
    // 1.23 and 0.6126 becomes 0.613. The time is a fraction of a day: 9:30 is 570 minutes, and 570
    // / 1440 is about 0.396.
    for (const auto& n : numbers) {
        const XlsxCell c = book.cell(sheet, n.ref);
        ASSERT_TRUE(c.present) << n.ref;
        // An empty type or "n" marks a numeric cell, so a value written as a string fails here.
        EXPECT_TRUE(c.type.isEmpty() || c.type == QLatin1String("n")) << n.ref << " is " << c.type.toStdString();
        EXPECT_NEAR(c.value.toDouble(), n.value, 1e-6) << n.ref;
        EXPECT_EQ(c.format, QLatin1String(n.format)) << n.ref;
    }
    // A missing value (0) stays empty instead of reading as a measured zero.
    EXPECT_FALSE(book.cell(sheet, "R2").present);
    EXPECT_EQ(book.cell(sheet, "Y2").value, QStringLiteral("at rest"));
    // The second patient has no measurements: only his header row.
    EXPECT_TRUE(book.cell(QStringLiteral("Иванов Пётр 2 (2)"), "A1").present);
    EXPECT_FALSE(book.cell(QStringLiteral("Иванов Пётр 2 (2)"), "A2").present);
}

TEST_F(ExcelExport_, PatientsSheetHoldsTheCardFields)
{
    const XlsxBook book = written();
    const QString sheet = QStringLiteral("Patients");
    EXPECT_EQ(book.cell(sheet, "A2").value, QStringLiteral("Иванов/Пётр [2]"));
    EXPECT_EQ(book.cell(sheet, "C2").format, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(book.cell(sheet, "C2").value.toDouble(), serial(QDate(1961, 4, 12)));
    // The stored sex "M" comes out as the translated word.
    EXPECT_EQ(book.cell(sheet, "D2").value, QStringLiteral("Male"));
    EXPECT_EQ(book.cell(sheet, "E2").value.toDouble(), 176);
    EXPECT_EQ(book.cell(sheet, "F2").value.toDouble(), 81.5);
    EXPECT_EQ(book.cell(sheet, "G2").value, QStringLiteral("Essential hypertension"));
    // Column N follows each patient's measurement count: two for the first patient and none for
    // the second.
    EXPECT_EQ(book.cell(sheet, "N2").value.toDouble(), 2);
    EXPECT_EQ(book.cell(sheet, "N3").value.toDouble(), 0);
    EXPECT_EQ(book.cell(QStringLiteral("Statistics"), "C2").value.toDouble(), 127.5);
    EXPECT_FALSE(book.cell(QStringLiteral("Statistics"), "D2").present);
}

TEST_F(ExcelExport_, HeaderRowFrozenAndColumnsFitTheirTexts)
{
    const XlsxBook book = written();
    // Every sheet, Statistics included, freezes exactly its first row.
    for (const QString& sheet : book.sheets())
        EXPECT_EQ(book.frozenRows(sheet), 1) << sheet.toStdString();
    const QString sheet = QStringLiteral("Иванов Пётр 2");
    // The date column holds "dd.mm.yyyy"; a parameter's column its long title.
    EXPECT_GE(book.width(sheet, 1), 10);
    EXPECT_GE(book.width(sheet, 3), QStringLiteral("Systolic BP, mmHg").size());
    EXPECT_GE(book.width(QStringLiteral("Patients"), 7), QStringLiteral("Essential hypertension").size());
    // Widths follow the text but are capped, here at 60 at most.
    EXPECT_LE(book.width(QStringLiteral("Patients"), 7), 60);
}

TEST_F(ExcelExport_, HeadersFollowTheInterfaceLanguage)
{
    select_language(QStringLiteral("ru"));
    const XlsxBook book = written();
    // English is restored right after writing, so later tests get English headers even if an
    // expectation below fails.
    select_language(QStringLiteral("en"));
    // Only the headers change; the patient sheet keeps its name-based title.
    EXPECT_EQ(book.sheets().first(), QStringLiteral("Пациенты"));
    EXPECT_EQ(book.cell(QStringLiteral("Иванов Пётр 2"), "A1").value, QStringLiteral("Дата"));
    EXPECT_EQ(book.cell(QStringLiteral("Пациенты"), "D2").value, QStringLiteral("Мужской"));
}

TEST_F(ExcelExport_, UnwritableFileIsReported)
{
    QString error;
    // The folders do not exist, so the write must fail and leave a message in error.
    EXPECT_FALSE(write_excel_workbook(data, folder.filePath(QStringLiteral("no/such/folder/x.xlsx")), &error));
    EXPECT_FALSE(error.isEmpty());
}

}
