/*
 * Tests for the treatment-scheme helpers: the option tags stored with a scheme, its origin fields,
 * the periods built from saved rows, the checks before saving, the line breaking of the report
 * text and the drug-class lookup from a hemodynamic pattern. Rows pass through SchemePeriods into
 * periods whose ends come from the next row's start, and SchemePeriodAt finds a time in that list.
 * PrepareSchemeSave turns form input either into a message to show or into the fields to store.
 * Fixed dates and texts make every expected value traceable by hand.
 */
#include "analysis/parametertable.h"
#include "analysis/treatmentscheme.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using namespace std::chrono;

TEST(SchemeOptions, TagsRoundTripAndMissingTagsAreEmpty)
{
    // Three tags in a fixed order, each holding its value as decimal text.
    const std::string options = SchemeOptions(2, 0);
    EXPECT_EQ(options, "<degree>2</degree><graph_color>0</graph_color><trend_color>0</trend_color>");
    EXPECT_EQ(SchemeOption(options, "degree"), "2");
    EXPECT_EQ(SchemeOption(options, "graph_color"), "0");
    // The value is the text between <tag> and </tag>; an absent tag, a missing closing tag or an
    // empty string all give an empty result.
    EXPECT_EQ(SchemeOption(options, "width"), "");
    EXPECT_EQ(SchemeOption("<degree>3", "degree"), "");
    EXPECT_EQ(SchemeOption("", "degree"), "");
}

TEST(SchemeOrigin, TypeAndAuthorWorkstation)
{
    struct Case {
        bool online;
        int central;
        const char* type;
        const char* awp;
    };
    const Case cases[] = {
        {false, 1, "c2a", "0042"},
        {false, 0, "a2c", "0042"},
        {false, 2, "a2c", "0042"},
        {true, 1, "onl", "online"},
        {true, 0, "onl", "online"},
    };
    for (const Case& c : cases) {
        // Offline, only central == 1 gives c2a and any other value a2c; online the type is onl
        // whatever central holds.
        EXPECT_EQ(SchemeType(c.online, c.central), c.type);
        // Offline the workstation text is trimmed; online it is replaced by online.
        EXPECT_EQ(SchemeAuthorAwp(c.online, "  0042 "), c.awp);
    }
}

TEST(SchemePeriods, EachEndsWhereTheNextBeginsAndTheLastAYearFromToday)
{
    const sys_days today = 2026y / December / 13;
    std::vector<SchemeRow> rows(3);
    rows[0].sch_pid = "P1";
    rows[0].sch_datebeg = "2026-01-05 10:00:00";
    rows[0].sch_desc = "first";
    rows[0].sch_author = "Dr A";
    rows[0].sch_options = SchemeOptions(3, 255);
    rows[1].sch_datebeg = "2026-03-01 08:30:15";
    rows[2].sch_datebeg = "2026-06-30 00:00:00";
    rows[2].sch_options = "<graph_color>7</graph_color>";

    // Each period starts at its row's sch_datebeg and ends where the next row starts; the last
    // ends one calendar year after today.
    const std::vector<SchemePeriod> periods = SchemePeriods(rows, today);
    ASSERT_EQ(periods.size(), 3u);
    // Numbers are 1-based positions, kept as text.
    EXPECT_EQ(periods[0].number, "1");
    EXPECT_EQ(periods[2].number, "3");
    EXPECT_EQ(periods[0].end, periods[1].begin);
    EXPECT_EQ(periods[1].end, periods[2].begin);
    EXPECT_EQ(FormatSchemeTime(periods[1].begin), "2026-03-01 08:30:15");
    EXPECT_EQ(periods[2].end, SchemeTime{sys_days{2027y / December / 13}});
    // Degree and colours come from the option tags; a row lacking a tag gets an empty string, not
    // 0.
    EXPECT_EQ(periods[0].degree, "3");
    EXPECT_EQ(periods[0].graphColor, "255");
    EXPECT_EQ(periods[2].degree, "");
    EXPECT_EQ(periods[2].graphColor, "7");
    EXPECT_EQ(periods[0].fixedColor, 16512);
    // The line is the start date as day.month.year, the description, then the author in brackets.
    EXPECT_EQ(SchemePeriodLine(periods[0]), "05.01.2026 first (Dr A)");

    // Starts are inclusive: one second before 08:30:15 is still period 0, the start itself is
    // period 1, and a time before the first start gives -1. A date without a time parses as well.
    EXPECT_EQ(SchemePeriodAt(periods, *ParseSchemeTime("2026-02-28 23:59:59")), 0);
    EXPECT_EQ(SchemePeriodAt(periods, *ParseSchemeTime("2026-03-01 08:30:15")), 1);
    EXPECT_EQ(SchemePeriodAt(periods, *ParseSchemeTime("2025-12-31")), -1);
    EXPECT_TRUE(SchemePeriods({}, today).empty());
}

TEST(SchemePeriods, UnreadableStartsDoNotBreakTheOrder)
{
    // A zero date, a day or hour out of range and free text all fail to parse.
    EXPECT_FALSE(ParseSchemeTime("0000-00-00 00:00:00"));
    EXPECT_FALSE(ParseSchemeTime("2026-02-30 10:00:00"));
    EXPECT_FALSE(ParseSchemeTime("2026-01-05 25:00:00"));
    EXPECT_FALSE(ParseSchemeTime("garbage"));
    std::vector<SchemeRow> rows(2);
    rows[0].sch_datebeg = "2026-01-05 10:00:00";
    rows[1].sch_datebeg = "0000-00-00 00:00:00";
    const std::vector<SchemePeriod> periods = SchemePeriods(rows, 2026y / December / 13);
    ASSERT_EQ(periods.size(), 2u);
    // An unreadable start takes the start of the period before it.
    EXPECT_EQ(periods[1].begin, periods[0].begin);
}

TEST(SchemeList, NumbersCountDownFromTheNewest)
{
    std::vector<int> numbers;
    for (int row = 0; row < 3; ++row)
        numbers.push_back(SchemeListNumber(row, 3));
    EXPECT_EQ(numbers, (std::vector<int>{3, 2, 1}));
}

TEST(SchemeSave, ChecksFieldsAndJoinsTheAppointments)
{
    struct Case {
        SchemeSaveInput in;
        SchemeSave out;
    };
    const Case cases[] = {
        // new scheme, consulting doctor only: online, and the patient is told
        {{"", "", "Prof B", "  take A \r\n\r\n then B  "},
         {"", false, "Prof B", "take A  then B", true, true}},
        {{"", "Dr A", "", "x"}, {"", false, "Dr A", "x", false, false}},
        {{"", "Dr A", "Prof B", "x"}, {"", false, "Dr AProf B", "x", true, true}},
        {{"", "Dr A", "", " \n  \n"}, {"Please fill the \"Medical appointments\" field", false, "", "", false, false}},
        {{"", "", "", "x"}, {"Please fill the \"Scheme set by\" field", false, "", "", false, false}},
        // editing keeps the doctor as author and may have an empty text
        {{"ID1", "Dr A", "Prof B", "new\ntext"}, {"", true, "Dr A", "new text", false, true}},
        {{"ID1", "", "", "x"}, {"Please fill the \"Scheme set by\" field", false, "", "", false, false}},
    };
    // A non-empty first input turns the save into an update. For a new scheme the author is the
    // two doctors' texts joined with no separator, and a consulting doctor turns both flags on.
    // Appointments made only of blanks and line breaks, or no doctor at all, give a message.
    for (const Case& c : cases) {
        const SchemeSave s = PrepareSchemeSave(c.in);
        EXPECT_EQ(s.message, c.out.message) << c.in.appointments;
        // When a message is expected only the message is compared.
        if (!c.out.message.empty())
            continue;
        EXPECT_EQ(s.update, c.out.update);
        EXPECT_EQ(s.author, c.out.author);
        EXPECT_EQ(s.description, c.out.description);
        EXPECT_EQ(s.online, c.out.online);
        EXPECT_EQ(s.raiseUnread, c.out.raiseUnread);
    }
}

TEST(SchemeReport, DescriptionBreaksAtFixedPlaces)
{
    const std::string a52(52, 'a');
    // position 53 is a blank: it becomes the break
    EXPECT_EQ(BreakSchemeDescription(a52 + " " + std::string(7, 'b')), a52 + "\n" + std::string(7, 'b'));
    // no blank there: a break goes in before position 52
    const std::string sixty(60, 'c');
    // Traced: 60 letters without a blank get the newline after the 51st, leaving 9 on the second
    // line.
    EXPECT_EQ(BreakSchemeDescription(sixty), std::string(51, 'c') + "\n" + std::string(9, 'c'));
    // short texts are left alone
    EXPECT_EQ(BreakSchemeDescription("short text"), "short text");
    // positions count letters, not bytes
    std::string cyr;
    for (int i = 0; i < 60; ++i)
        cyr += "ж";
    std::string expected;
    for (int i = 0; i < 51; ++i)
        expected += "ж";
    expected += "\n";
    for (int i = 0; i < 9; ++i)
        expected += "ж";
    EXPECT_EQ(BreakSchemeDescription(cyr), expected);
    // the second pass works on the text as changed by the first
    const std::string twice = BreakSchemeDescription(std::string(120, 'd'));
    // The second break sits at index 111 of the changed text, 60 places after the first, the
    // inserted newline included.
    EXPECT_EQ(twice.find('\n'), 51u);
    EXPECT_EQ(twice.find('\n', 52), 111u);
}

// Only HR, SVR and SV get ranges; each row starts with its low and high bound.
TMMax DrugSet()
{
    TMMax set;
    set.Rows.assign(kParameterCount, TMMaxRow{});
    set.Rows[kHR] = {60, 90, 0, 1};
    set.Rows[kSVR] = {800, 1200, 0, 1};
    set.Rows[kSV] = {60, 100, 0, 1};
    return set;
}

TEST(DrugClass, KeyFromTheHemodynamicPattern)
{
    struct Case {
        double hr, svr, sv;
        int key;
    };
    // Every expected key fits 9·HR + 3·SVR + SV with within 0, above 1 and below 2, e.g. 11 = 9·1
    // + 3·0 + 2 and 26 = 9·2 + 3·2 + 2.
    const Case cases[] = {
        {95, 1000, 50, 11},  // HR above, SVR within, SV below
        {90, 800, 100, 0},   // bounds count as within
        {60, 1200, 60, 0},
        {70, 1300, 110, 4},
        {50, 700, 50, 26},
        {100, 1300, 110, 13},
        {50, 1000, 80, 18},
    };
    const TMMax set = DrugSet();
    for (const Case& c : cases)
        EXPECT_EQ(drug_class_key(c.hr, c.svr, c.sv, set), c.key) << c.hr << " " << c.svr << " " << c.sv;
}

TEST(DrugClass, TextsAreKeptAsWritten)
{
    using Row = std::array<std::string, 3>;
    // Each key gives three texts; keys past 26 and negative keys give three empty strings, and
    // some valid keys leave the first text empty.
    EXPECT_EQ(drug_class_text(0), (Row{"АК (амлодипин)", "БАБ/АК/иАПФ/БРА/ТД", "Без ограничений"}));
    EXPECT_EQ(drug_class_text(5), (Row{"иАПФ (лизиноприл/ эналаприл)", "АК (амлодипин)/иАПФ/БРА/ТД", "БАБ"}));
    EXPECT_EQ(drug_class_text(10),
              (Row{"БАБ", "АК (дилтиазем)/БРА/ТД", "иАПФ (эналаприл/лизиноприл)/ АК (нифедипин)"}));
    EXPECT_EQ(drug_class_text(11), (Row{"иАПФ (эналаприл/лизиноприл)", "АК (дилтиазем)", "БАБ/АК (нифедипин)"}));
    EXPECT_EQ(drug_class_text(20), (Row{"", "АК (нифедипин)/иАПФ(эналаприл/лизиноприл)/БРА/ТД", "БАБ/АК (дилтиазем)"}));
    EXPECT_EQ(drug_class_text(26),
              (Row{"", "БАБ (атенолол/ метопролол)+иАПФ (эналаприл/лизиноприл)+АК (нифедипин)", "БРА/ТД"}));
    EXPECT_EQ(drug_class_text(27), (Row{}));
    EXPECT_EQ(drug_class_text(-1), (Row{}));
}

} // namespace
} // namespace tv
