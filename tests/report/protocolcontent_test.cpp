// What the examination protocol says, from records made here: the conclusion's texts, the
// estimations, the header options and the pediatric percentile class.
#include "analysis/parametertable.h"
#include "core/datafolder.h"
#include "report/examinationprotocol.h"
#include "report/protocolreport.h"
#include "report/protocolrules.h"
#include "reporttesting.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

using namespace tv;

namespace {

// Sets up a temporary folder with the factory files, options pointing at its program folder with
// estimations on, an adult male patient, and one measurement record that SetUp copies into
// `in.measurements`.
class ProtocolContent_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::report_application();
        install_factory_files(folder.path());
        in.options.programFolder = folder.programFolder();
        in.options.est_on = 1;
        in.patient.id = QStringLiteral("p1");
        in.patient.namp = QStringLiteral("Petrov Ivan");
        in.patient.sex = QStringLiteral("M");
        in.patient.b_date = QDate(1970, 5, 1);
        in.patient.height = 178;
        in.patient.weight = 80;
        in.patient.ncart = QStringLiteral("CARD-77");
        in.patient.diagnoz = QStringLiteral("Essential hypertension");
        record.d_m = day_number(QDate(2026, 3, 2));
        record.time = QStringLiteral("09:30");
        record.maxk = 124;
        record.mink = 78;
        record.p_m = 92;
        record.m_p = 70;
        record.mo = 6.0;
        record.si = 3.0;
        record.uo = 80;
        record.pref = 1200;
        record.omega = 0; // missing: printed as a red "*"
        record.fs = 0.6;
        record.ba = 50;
        // The list holds a copy, so tests change in.measurements[0]. `record` keeps the SetUp
        // values, and the averaged test copies it as its second measurement.
        in.measurements = {record};
    }

    // Searches every section's rows and returns the first row for the parameter, or nullptr. The
    // pointer points into `c`, so with a temporary argument such as row(build_protocol(in), kCO)
    // it is usable only within that full expression.
    const ProtocolRow* row(const ProtocolContent& c, int parameter)
    {
        for (const ProtocolSection& s : c.sections)
            for (const ProtocolRow& r : s.rows)
                if (r.parameter == parameter)
                    return &r;
        return nullptr;
    }

    test::TempDataFolder folder;
    ProtocolInput in;
    TParm record;
};

} // namespace

TEST_F(ProtocolContent_, ConclusionStartsWithTheBloodPressureCategory)
{
    const struct {
        int s, d;
        const char* text;
    } cases[] = {
        {150, 85, "Hypertension I deg."},
        {150, 75, "Isolated systolic hypertension 1 deg."},
        {95, 70, "Hypotension."},
        {118, 76, "BP Optimal."},
        {185, 95, "Hypertension III deg."},
    };
    for (const auto& c : cases) {
        in.measurements[0].maxk = c.s;
        in.measurements[0].mink = c.d;
        const ProtocolContent content = build_protocol(in);
        ASSERT_FALSE(content.conclusion.isEmpty());
        EXPECT_TRUE(content.conclusion.first().startsWith(QLatin1String(c.text)))
            << c.s << "/" << c.d << ": " << content.conclusion.first().toStdString();
        // The resting set shows each pressure's own class as its estimation.
        EXPECT_EQ(row(content, kSBP)->estimation.isEmpty(), false);
    }
}

// Cardiac output of 8.16 lies 2% above the 8.0 bound and 3.6 lies 10% below 4.0, so both are
// deviations with no scale box. 8.024 lies within half a percent, so it counts as normal. The due
// text stays "4.0 - 8.0" in every case, and turning NormalScale off clears the box.
TEST_F(ProtocolContent_, EstimationMovesABoundWithinHalfAPercentAndDrawsTheScale)
{
    // Cardiac output against the set's 4.0 - 8.0 (not fitted to the patient here).
    in.flags.set(ProtocolOptions::ActualCoSvMap, false);
    in.flags.set(ProtocolOptions::NormalScale, true);
    const struct {
        double co;
        const char* estimation;
        int box;
    } cases[] = {
        {8.16, "Deviation: +2 %", 0},
        {8.024, "Normal", 5}, // 0.3 % above: the bound moves to the value
        {6.0, "Normal", 3},
        {3.6, "Deviation: -10 %", 0},
    };
    for (const auto& c : cases) {
        in.measurements[0].mo = c.co;
        const ProtocolContent content = build_protocol(in);
        const ProtocolRow* r = row(content, kCO);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->estimation, QLatin1String(c.estimation)) << c.co;
        EXPECT_EQ(r->scaleBox, c.box) << c.co;
        EXPECT_EQ(r->due, QStringLiteral("4.0 - 8.0"));
    }
    in.flags.set(ProtocolOptions::NormalScale, false);
    EXPECT_EQ(row(build_protocol(in), kCO)->scaleBox, 0);
}

TEST_F(ProtocolContent_, MissingValuesPrintARedStar)
{
    // With the fixture's values, the kBFV row shows a star with both its actual and estimation
    // marked red, while the HR row's actual is not red.
    const ProtocolContent c = build_protocol(in);
    const ProtocolRow* bfv = row(c, kBFV);
    ASSERT_NE(bfv, nullptr);
    EXPECT_EQ(bfv->actual, QStringLiteral("*"));
    EXPECT_TRUE(bfv->actualRed);
    EXPECT_TRUE(bfv->estimationRed);
    EXPECT_FALSE(row(c, kHR)->actualRed);
    // Rows numbered within their section.
    EXPECT_EQ(row(c, kSBP)->number, 1);
    EXPECT_EQ(row(c, kHR)->number, 1);
}

// Each field reads as "caption=value". Age=55 follows from the patient's birth date and the
// measurement date set in SetUp.
TEST_F(ProtocolContent_, HeaderShowsOnlyTheFieldsWhoseOptionIsOn)
{
    auto captions = [](const ProtocolContent& c) {
        QStringList out;
        for (const auto& f : c.patientFields)
            out << f.first + QLatin1Char('=') + f.second;
        return out;
    };
    const QStringList all = captions(build_protocol(in));
    EXPECT_TRUE(all.contains(QStringLiteral("Name=Petrov Ivan")));
    EXPECT_TRUE(all.contains(QStringLiteral("Document=CARD-77")));
    EXPECT_TRUE(all.contains(QStringLiteral("Diagnosis=Essential hypertension")));
    EXPECT_TRUE(all.contains(QStringLiteral("Age=55")));

    // Turning off these four options drops their fields and empties the conclusion, while Name
    // stays.
    in.flags.set(ProtocolOptions::Document, false);
    in.flags.set(ProtocolOptions::Diagnosis, false);
    in.flags.set(ProtocolOptions::Age, false);
    in.flags.set(ProtocolOptions::MedicalConclusion, false);
    const ProtocolContent c = build_protocol(in);
    const QStringList fewer = captions(c);
    EXPECT_TRUE(fewer.contains(QStringLiteral("Name=Petrov Ivan")));
    EXPECT_FALSE(fewer.join(' ').contains(QLatin1String("CARD-77")));
    EXPECT_FALSE(fewer.join(' ').contains(QLatin1String("Essential")));
    EXPECT_FALSE(fewer.join(' ').contains(QLatin1String("Age=")));
    EXPECT_TRUE(c.conclusion.isEmpty());

    // With several patients the header has no fields at all, although Name is still enabled.
    in.severalPatients = true;
    EXPECT_TRUE(build_protocol(in).patientFields.isEmpty());
}

// A child with pediatric on gets a percentile class and a normative note ending in "(pediatria)".
// With pediatric off, the class is empty and the note lacks that word.
TEST_F(ProtocolContent_, AChildGetsThePercentileClassAndThePediatricNote)
{
    in.patient.b_date = QDate(2016, 1, 10);
    in.patient.height = 140;
    in.patient.weight = 34;
    in.options.pediatric = 1;
    const ProtocolContent child = build_protocol(in);
    EXPECT_FALSE(child.percentileClass.isEmpty());
    ASSERT_FALSE(child.normativeNote.isEmpty());
    EXPECT_TRUE(child.normativeNote.first().endsWith(QLatin1String("(pediatria)")));
    // The adult categories and the biological age are not told for a child.
    EXPECT_FALSE(child.conclusion.join(' ').contains(QLatin1String("BP ")));
    EXPECT_FALSE(child.conclusion.join(' ').contains(QLatin1String("Biological age")));

    in.options.pediatric = 0;
    const ProtocolContent off = build_protocol(in);
    EXPECT_TRUE(off.percentileClass.isEmpty());
    EXPECT_FALSE(off.normativeNote.first().contains(QLatin1String("pediatria")));
}

// Averages two measurements: SBP (124 + 140) / 2 = 132, DBP (78 + 90) / 2 = 84, and the HR row's
// 75, which is the mean of m_p 70 and 80. The period's total counts both measurements.
TEST_F(ProtocolContent_, AveragedFormPrintsTheMeansAdaptationAndRegulation)
{
    in.kind = ProtocolKind::Averaged;
    in.options.ap_on = 1;
    in.options.tsk_on = 1;
    in.options.abs_o = 1;
    TParm second = record;
    second.maxk = 140;
    second.mink = 90;
    second.m_p = 80;
    // amp_m values of 200 and 400 average to the 300 printed as D.O.V.
    second.amp_m = 400;
    in.measurements[0].amp_m = 200;
    in.measurements.append(second);
    const ProtocolContent c = build_protocol(in);
    // Means: SBP 132, DBP 84, HR 75.
    const ProtocolRow* sbp = row(c, kSBP);
    ASSERT_NE(sbp, nullptr);
    EXPECT_EQ(sbp->actual, QStringLiteral("132"));
    EXPECT_EQ(row(c, kHR)->actual, QStringLiteral("75"));
    const QString text = c.conclusion.join(' ');
    // 0.011*75 + 0.014*132 + 0.008*84 + 0.009*80 - 0.009*178 + 0.014*55 - 0.27 = 2.963 -> 3.0
    EXPECT_TRUE(text.contains(QLatin1String("Adaptation stress (3.0).")));
    // round(84 / 75 * 100) = 112
    EXPECT_TRUE(text.contains(QLatin1String("Vascular regulation type (112).")));
    EXPECT_TRUE(text.contains(QLatin1String("D.O.V.=300.")));
    EXPECT_TRUE(c.period.endsWith(QLatin1String(" total: 2")));
}

// Year words depend on the number: 1 and 21 take " year", 2 and 24 " years", and 5, 11 and 14 "
// years " with a trailing space. Functional state is below average at 0.525 and average from
// 0.526. Adaptation is stressed at 2.6 and satisfying at 2.5. A regulation of 90 and biological
// age 17 against 40 give no sentence.
TEST(ProtocolRules, YearWordsFunctionalStateAndAdaptation)
{
    const std::pair<int, const char*> years[] = {{1, " year"}, {2, " years"}, {5, " years "}, {11, " years "},
                                                 {21, " year"}, {14, " years "}, {24, " years"}};
    for (const auto& [n, word] : years)
        EXPECT_STREQ(year_word(n), word) << n;
    EXPECT_TRUE(functional_state_sentence(0.525).contains(QLatin1String(" below average (0.525)")));
    EXPECT_TRUE(functional_state_sentence(0.526).contains(QLatin1String(" average (0.526)")));
    EXPECT_FALSE(functional_state_sentence(0.526).contains(QLatin1String("below")));
    EXPECT_EQ(adaptation_sentence(2.6), QStringLiteral("Adaptation stress (2.6). "));
    EXPECT_EQ(adaptation_sentence(2.5), QStringLiteral("Satisfying adaptation (2.5). "));
    EXPECT_EQ(regulation_sentence(90), QString());
    EXPECT_EQ(regulation_index(84, 75), 112);
    EXPECT_EQ(biological_age_sentence(17, 40), QString());
}
