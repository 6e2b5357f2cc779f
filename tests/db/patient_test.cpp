// The patient record: loading from the database, the card's writes, the age-dependent values.
#include "core/tpatient.h"
#include "db/patientstore.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

// Fixture over a prepared database. insert writes a record through insert_patient and returns the
// id that call put on it. load reads the record back through load_patient_by_id against a fixed
// day, so the expected ages do not drift.
class Patient : public ReadyDbTest {
protected:
    QString insert(const QString& name, const QString& sex, const QDate& birth, double weight = 70, int height = 170)
    {
        TPatient p;
        p.namp = name;
        p.sex = sex;
        p.b_date = birth;
        p.weight = weight;
        p.height = height;
        EXPECT_TRUE(insert_patient(*db, p));
        // p.id is not set above, so the returned id is the one insert_patient filled in on the
        // record it was given.
        return p.id;
    }
    // The default day 2024-06-15 is the day that every age expectation in this file is worked out
    // from.
    TPatient load(const QString& id, const QDate& today = QDate(2024, 6, 15))
    {
        TPatient p;
        EXPECT_TRUE(load_patient_by_id(p, id, *db, values, today));
        return p;
    }
    // Receives the age-dependent values that load_patient_by_id derives. It is a member so that a
    // test can check it after a load, as NoPatientRowClearsTheRecord does with referenceValue.
    PatientProcessValues values;
};

TEST_F(Patient, SexIsNormalisedToUpperCase)
{
    // Each case gives the stored sex, the upper-case form expected after loading, and the male
    // flag. Only М and M give 1; ж, w and Ж give 0.
    const struct {
        const char* stored;
        const char* sex;
        int male;
    } cases[] = {{"ж", "Ж", 0}, {"м", "М", 1}, {"m", "M", 1}, {"w", "W", 0}, {"M", "M", 1},
                 {"Ж", "Ж", 0}, {"", "", 0}};
    for (const auto& c : cases) {
        const QString id = insert(QStringLiteral("X"), QString::fromUtf8(c.stored), QDate(1980, 1, 1));
        const TPatient p = load(id);
        EXPECT_EQ(p.sex, QString::fromUtf8(c.sex)) << c.stored;
        EXPECT_EQ(p.male, c.male) << c.stored;
    }
}

TEST_F(Patient, LongNameIsCutTo28CharactersInBothFields)
{
    // The 40-character name is longer than the 28-character cut, so both name fields must come
    // back shortened.
    const QString name = QStringLiteral("Константинопольский-Щербатов Максимилиан"); // 40 characters
    ASSERT_EQ(name.size(), 40);
    const TPatient p = load(insert(name, QStringLiteral("M"), QDate(1970, 5, 5)));
    EXPECT_EQ(p.namp, name.left(28));
    EXPECT_EQ(p.namp_pad, name.left(28));
    const TPatient shortName = load(insert(QStringLiteral("Ли"), QStringLiteral("M"), QDate(1970, 5, 5)));
    EXPECT_EQ(shortName.namp, QStringLiteral("Ли"));
    // A short name stays as it is in namp, while namp_pad is filled with blanks to 28 characters:
    // 2 letters plus 26 blanks.
    EXPECT_EQ(shortName.namp_pad, QStringLiteral("Ли") + QString(26, QLatin1Char(' ')));
}

TEST_F(Patient, AgeIsZeroWhenBornTodayOrWithoutBirthDate)
{
    const QDate today(2024, 6, 15);
    EXPECT_EQ(load(insert(QStringLiteral("A"), QStringLiteral("M"), today), today).age, 0);
    EXPECT_EQ(load(insert(QStringLiteral("B"), QStringLiteral("M"), QDate()), today).age, 0);
    // Born 2000-06-16, the patient turns 24 one day after 2024-06-15, so the age is still 23. Born
    // 2000-06-14, the birthday has already passed and the age is 24.
    EXPECT_EQ(load(insert(QStringLiteral("C"), QStringLiteral("M"), QDate(2000, 6, 16)), today).age, 23);
    EXPECT_EQ(load(insert(QStringLiteral("D"), QStringLiteral("M"), QDate(2000, 6, 14)), today).age, 24);
}

TEST_F(Patient, WeightAndHeightOnADateFollowTheHistory)
{
    // The record's own values are 90 kg and 171 cm. Two history entries follow: 2010 and 2012.
    const QString id = insert(QStringLiteral("H"), QStringLiteral("M"), QDate(1960, 1, 1), 90, 171);
    ASSERT_TRUE(save_hw_entry(*db, id, {QDate(2012, 1, 1), 172, 85}));
    ASSERT_TRUE(save_hw_entry(*db, id, {QDate(2010, 1, 1), 170, 79}));
    // One entry per patient and date: a second one for the same date replaces the first.
    ASSERT_TRUE(save_hw_entry(*db, id, {QDate(2010, 1, 1), 170, 80}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM hwhist WHERE hw_id = ?"), {id}).toInt(), 2);

    const TPatient p = load(id);
    ASSERT_EQ(p.hw_history.size(), 2u);
    // The expectations show the rule for a date. It takes the earliest entry dated on or after
    // that date, so 2009-12-31 and 2010-01-01 give 80, and 2011-06-01 gives the 2012 entry's 85.
    // After the last entry, 2013 falls back to the record's own 90 and 171.
    EXPECT_EQ(weight_on(p, QDate(2009, 12, 31)), 80);
    EXPECT_EQ(weight_on(p, QDate(2010, 1, 1)), 80);
    EXPECT_EQ(weight_on(p, QDate(2011, 6, 1)), 85);
    EXPECT_EQ(weight_on(p, QDate(2013, 1, 1)), 90);
    EXPECT_EQ(height_on(p, QDate(2011, 6, 1)), 172);
    EXPECT_EQ(height_on(p, QDate(2013, 1, 1)), 171);
}

TEST_F(Patient, CardUpdateWritesItsFieldsAndKeepsTheId)
{
    const QString id = insert(QStringLiteral("Before"), QStringLiteral("W"), QDate(1990, 2, 3));
    TPatient p = load(id);
    p.namp = QStringLiteral("After");
    p.weight = 61.5;
    p.c_sad_hi = 180;
    p.diagnoz = QStringLiteral("I10");
    // update_patient changes the fields set above and leaves the birth date alone. The row count
    // of 1 shows that it wrote over the existing row rather than adding one.
    ASSERT_TRUE(update_patient(*db, p));
    const TPatient back = load(id);
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.namp, QStringLiteral("After"));
    EXPECT_EQ(back.weight, 61.5);
    EXPECT_EQ(back.c_sad_hi, 180);
    EXPECT_EQ(back.diagnoz, QStringLiteral("I10"));
    EXPECT_EQ(back.b_date, QDate(1990, 2, 3));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 1);
}

TEST_F(Patient, NoPatientRowClearsTheRecord)
{
    // A row with id '0' exists, yet loading "0" yields an empty record. So that id is read as no
    // patient.
    raw(QStringLiteral("INSERT INTO adpatient SET id='0', namp='ghost', num_m=5"));
    TPatient p;
    p.namp = QStringLiteral("previous");
    p.num_m = 3;
    p.diagnoz = QStringLiteral("old");
    // The record already holds values from an earlier patient. The load must clear them, not leave
    // them standing.
    ASSERT_TRUE(load_patient_by_id(p, QStringLiteral("0"), *db, values));
    EXPECT_EQ(p.id, QStringLiteral("0"));
    EXPECT_TRUE(p.namp.isEmpty());
    EXPECT_EQ(p.num_m, 0);
    EXPECT_TRUE(p.diagnoz.isEmpty());
    // With the record cleared, the reference value is 80, the same as a young patient in
    // ReferenceValueFollowsAgeAndSex.
    EXPECT_EQ(values.referenceValue, 80);
}

TEST_F(Patient, MemosAreTrimmedAndLineBreakPairsBecomeBlanks)
{
    raw(QStringLiteral("INSERT INTO adpatient SET id='m1', namp='memo', diagnoz=?, notes=?"),
        {QStringLiteral("  a\n\rb  "), QStringLiteral("x\r\ny")});
    const TPatient p = load(QStringLiteral("m1"));
    // "  a\n\rb  " is trimmed, and its LF CR pair becomes one blank, giving "a b".
    EXPECT_EQ(p.diagnoz, QStringLiteral("a b"));
    EXPECT_EQ(p.notes, QStringLiteral("x\r\ny")); // only the pair LF CR is replaced
}
TEST(PatientValues, ReferenceValueFollowsAgeAndSex)
{
    const struct {
        int male;
        int age;
        int reference;
    } cases[] = {{1, 29, 80}, {1, 30, 85}, {1, 54, 85}, {1, 55, 90}, {0, 34, 80}, {0, 35, 85}, {0, 80, 85}};
    for (const auto& c : cases) {
        TPatient p;
        p.male = c.male;
        p.age = c.age;
        PatientProcessValues v;
        apply_age_values(p, QDate(2024, 1, 1), v);
        EXPECT_EQ(v.referenceValue, c.reference) << c.male << " " << c.age;
        // For adults, steps 8 and 10 stay at 0.1 and 1.0 whatever the reference value.
        EXPECT_EQ(v.roundingSteps[8], 0.1);
        EXPECT_EQ(v.roundingSteps[10], 1.0);
    }
}

TEST(PatientValues, InfantsGetFinerRoundingAndTheirMonth)
{
    TPatient p;
    p.b_date = QDate(2024, 1, 1);
    const QDate today(2024, 2, 15); // 45 days: counted from 30.12.1899 that is in February
    // 2024-01-01 to 2024-02-15 is 45 days, so the full age is 0. age_on also stores the whole
    // months, here 1, on the record.
    EXPECT_EQ(age_on(p, today), 0);
    EXPECT_EQ(p.age_months, 1);
    PatientProcessValues v;
    // The infant values depend on p.age. The adult case below changes only that field and the
    // steps go back.
    apply_age_values(p, today, v);
    EXPECT_EQ(v.infantMonths, 2);
    // For an infant each listed step is ten times finer: 8 goes 0.1 to 0.01, 10 goes 1.0 to 0.1,
    // 13 goes 0.1 to 0.01. Step 11 ends at 0.1.
    EXPECT_EQ(v.roundingSteps[8], 0.01);
    EXPECT_EQ(v.roundingSteps[10], 0.1);
    EXPECT_EQ(v.roundingSteps[11], 0.1);
    EXPECT_EQ(v.roundingSteps[13], 0.01);
    EXPECT_EQ(v.roundingSteps[17], 0.01); // others stay
    // A later adult patient restores the steps.
    p.age = 40;
    apply_age_values(p, today, v);
    EXPECT_EQ(v.roundingSteps[8], 0.1);
    EXPECT_EQ(v.roundingSteps[13], 0.1);
}

}
}
