// The patient record: loading from the database, the card's writes, the age-dependent values.
#include "core/tpatient.h"
#include "db/patientcardstore.h"
#include "db/patientstore.h"
#include "support/dbtest.h"

#include <utility>
#include <vector>

namespace tv::test {
namespace {

class Patient : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (!HasFatalFailure())
            createDatabase();
    }
    QString insert(const QString& name, const QString& sex, const QDate& birth, double weight = 70, int height = 170)
    {
        TPatient p;
        p.namp = name;
        p.sex = sex;
        p.b_date = birth;
        p.weight = weight;
        p.height = height;
        EXPECT_TRUE(insert_patient(*db, p));
        return p.id;
    }
    TPatient load(const QString& id, const QDate& today = QDate(2024, 6, 15))
    {
        TPatient p;
        EXPECT_TRUE(load_patient_by_id(p, id, *db, values, today));
        return p;
    }
    PatientProcessValues values;
};

TEST_F(Patient, SexIsNormalisedToUpperCase)
{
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
    const QString name = QStringLiteral("Константинопольский-Щербатов Максимилиан"); // 40 characters
    ASSERT_EQ(name.size(), 40);
    const TPatient p = load(insert(name, QStringLiteral("M"), QDate(1970, 5, 5)));
    EXPECT_EQ(p.namp, name.left(28));
    EXPECT_EQ(p.namp_pad, name.left(28));
    const TPatient shortName = load(insert(QStringLiteral("Ли"), QStringLiteral("M"), QDate(1970, 5, 5)));
    EXPECT_EQ(shortName.namp, QStringLiteral("Ли"));
    EXPECT_EQ(shortName.namp_pad, QStringLiteral("Ли") + QString(26, QLatin1Char(' ')));
}

TEST_F(Patient, AgeIsZeroWhenBornTodayOrWithoutBirthDate)
{
    const QDate today(2024, 6, 15);
    EXPECT_EQ(load(insert(QStringLiteral("A"), QStringLiteral("M"), today), today).age, 0);
    EXPECT_EQ(load(insert(QStringLiteral("B"), QStringLiteral("M"), QDate()), today).age, 0);
    EXPECT_EQ(load(insert(QStringLiteral("C"), QStringLiteral("M"), QDate(2000, 6, 16)), today).age, 23);
    EXPECT_EQ(load(insert(QStringLiteral("D"), QStringLiteral("M"), QDate(2000, 6, 14)), today).age, 24);
}

TEST_F(Patient, WeightAndHeightOnADateFollowTheHistory)
{
    const QString id = insert(QStringLiteral("H"), QStringLiteral("M"), QDate(1960, 1, 1), 90, 171);
    ASSERT_TRUE(save_hw_entry(*db, id, {QDate(2012, 1, 1), 172, 85}));
    ASSERT_TRUE(save_hw_entry(*db, id, {QDate(2010, 1, 1), 170, 79}));
    // One entry per patient and date: a second one for the same date replaces the first.
    ASSERT_TRUE(save_hw_entry(*db, id, {QDate(2010, 1, 1), 170, 80}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM hwhist WHERE hw_id = ?"), {id}).toInt(), 2);

    const TPatient p = load(id);
    ASSERT_EQ(p.hw_history.size(), 2u);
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
    raw(QStringLiteral("INSERT INTO adpatient SET id='0', namp='ghost', num_m=5"));
    TPatient p;
    p.namp = QStringLiteral("previous");
    p.num_m = 3;
    p.diagnoz = QStringLiteral("old");
    ASSERT_TRUE(load_patient_by_id(p, QStringLiteral("0"), *db, values));
    EXPECT_EQ(p.id, QStringLiteral("0"));
    EXPECT_TRUE(p.namp.isEmpty());
    EXPECT_EQ(p.num_m, 0);
    EXPECT_TRUE(p.diagnoz.isEmpty());
    EXPECT_EQ(values.referenceValue, 80);
}

TEST_F(Patient, MemosAreTrimmedAndLineBreakPairsBecomeBlanks)
{
    raw(QStringLiteral("INSERT INTO adpatient SET id='m1', namp='memo', diagnoz=?, notes=?"),
        {QStringLiteral("  a\n\rb  "), QStringLiteral("x\r\ny")});
    const TPatient p = load(QStringLiteral("m1"));
    EXPECT_EQ(p.diagnoz, QStringLiteral("a b"));
    EXPECT_EQ(p.notes, QStringLiteral("x\r\ny")); // only the pair LF CR is replaced
}

// Every field the card edits, under its column, so that a column one writer drops or another
// puts in the wrong place is named.
std::vector<std::pair<const char*, QString>> card_columns(const TPatient& p)
{
    return {{"ncart", p.ncart}, {"namp", p.namp}, {"b_date", p.b_date.toString(Qt::ISODate)},
            {"weight", QString::number(p.weight)}, {"height", QString::number(p.height)}, {"sex", p.sex},
            {"diagnoz", p.diagnoz}, {"notes", p.notes}, {"icdfld", p.icdfld}, {"divfld", p.divfld},
            {"catfld", p.catfld}, {"quefld", p.quefld}, {"innfld", p.innfld}, {"armcode", p.armcode_s},
            {"visorcode", p.visorcode}, {"sad_low", QString::number(p.sad_low)},
            {"dad_low", QString::number(p.dad_low)}, {"pulse_low", QString::number(p.pulse_low)},
            {"sad_hi", QString::number(p.sad_hi)}, {"dad_hi", QString::number(p.dad_hi)},
            {"pulse_hi", QString::number(p.pulse_hi)}, {"c_sad_low", QString::number(p.c_sad_low)},
            {"c_dad_low", QString::number(p.c_dad_low)}, {"c_pulse_low", QString::number(p.c_pulse_low)},
            {"c_sad_hi", QString::number(p.c_sad_hi)}, {"c_dad_hi", QString::number(p.c_dad_hi)},
            {"c_pulse_hi", QString::number(p.c_pulse_hi)}};
}

void expect_same_card(const TPatient& actual, const TPatient& expected, const char* where)
{
    const auto a = card_columns(actual);
    const auto e = card_columns(expected);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].second, e[i].second) << where << ": " << a[i].first;
}

// A card with a different value in every field (`shift` gives a second such card).
TPatient full_card(int shift)
{
    TPatient p;
    p.ncart = QStringLiteral("N-%1").arg(100 + shift);
    p.namp = QStringLiteral("Сидорова Анна %1").arg(shift);
    p.b_date = QDate(1971 + shift, 3, 4);
    p.weight = 72.5 + shift;
    p.height = 166 + shift;
    p.sex = shift ? QStringLiteral("M") : QStringLiteral("Ж");
    p.diagnoz = QStringLiteral("I10 %1").arg(shift);
    p.notes = QStringLiteral("notes %1").arg(shift);
    p.icdfld = QStringLiteral("I1%1").arg(shift);
    p.divfld = QStringLiteral("Cardiology %1").arg(shift);
    p.catfld = QStringLiteral("VIP %1").arg(shift);
    p.quefld = QStringLiteral("Q%1").arg(shift);
    p.innfld = QStringLiteral("77%1").arg(shift);
    p.armcode_s = QStringLiteral("AWP-%1").arg(shift);
    p.visorcode = QStringLiteral("visor %1").arg(shift);
    int v = 101 + 20 * shift;
    for (int* limit : {&p.sad_low, &p.dad_low, &p.pulse_low, &p.sad_hi, &p.dad_hi, &p.pulse_hi, &p.c_sad_low,
                       &p.c_dad_low, &p.c_pulse_low, &p.c_sad_hi, &p.c_dad_hi, &p.c_pulse_hi})
        *limit = v++;
    return p;
}

TEST_F(Patient, CardSavedThroughTheStoreReadsBackWholeInEveryField)
{
    PatientCardStore store(*db);
    const QDate today(2024, 6, 15);
    PatientCard card;
    card.patient = full_card(0);
    card.cdays = 21;
    ASSERT_EQ(store.save(card, TPatient{}, today), PatientCardStore::SaveResult::saved);
    const QString id = card.patient.id;

    TPatient back;
    int cdays = -1;
    ASSERT_TRUE(load_patient_by_id(back, id, *db, values, today, &cdays));
    expect_same_card(back, full_card(0), "new card");
    EXPECT_EQ(cdays, 21);
    ASSERT_EQ(back.hw_history.size(), 1u);
    EXPECT_EQ(back.hw_history[0].date, today);
    EXPECT_EQ(back.hw_history[0].height, 166);
    EXPECT_EQ(back.hw_history[0].weight, 72); // 72.5 to the even whole kilogram

    // Every field changed on the saved card goes to the same row.
    const TPatient before = card.patient;
    card.patient = full_card(1);
    card.patient.id = id;
    card.cdays = 0;
    ASSERT_EQ(store.save(card, before, today.addDays(1)), PatientCardStore::SaveResult::saved);
    ASSERT_TRUE(load_patient_by_id(back, id, *db, values, today, &cdays));
    expect_same_card(back, full_card(1), "changed card");
    EXPECT_EQ(cdays, 0);
    EXPECT_EQ(back.hw_history.size(), 2u);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 1);
}

TEST_F(Patient, RowWrittenWithoutTheCardLoadsIntoTheCardAndKeepsWhatTheCardDoesNotWrite)
{
    TPatient p = full_card(0);
    ASSERT_TRUE(insert_patient(*db, p));
    raw(QStringLiteral("UPDATE adpatient SET num_m=4, control=2, transfers=3, transfers_to_add=5, transferred=6, "
                       "messages_left=7, cdays=9 WHERE id=?"),
        {p.id});

    PatientCardStore store(*db);
    PatientCard card;
    ASSERT_TRUE(store.load(p.id, card));
    expect_same_card(card.patient, full_card(0), "loaded card");
    EXPECT_EQ(card.cdays, 9);

    const TPatient before = card.patient;
    card.patient.notes = QStringLiteral("seen again");
    ASSERT_EQ(store.save(card, before, QDate(2024, 6, 15)), PatientCardStore::SaveResult::saved);
    // A writer without the card (the administration tool, the import) leaves its period alone.
    ASSERT_TRUE(update_patient(*db, card.patient));
    QSqlQuery row = raw(QStringLiteral("SELECT num_m, control, transfers, transfers_to_add, transferred, "
                                             "messages_left, cdays, notes FROM adpatient WHERE id=?"),
                              {p.id});
    ASSERT_TRUE(row.next());
    const int expected[] = {4, 2, 3, 5, 6, 7, 9};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row.value(i).toInt(), expected[i]) << "column " << i;
    EXPECT_EQ(row.value(7).toString(), QStringLiteral("seen again"));
    EXPECT_TRUE(store.history(p.id).isEmpty()) << "no body change, no history entry";
}

TEST_F(Patient, CardKeepsTheStoredNameAndAwpCodeWhole)
{
    // The record cuts both for printing; a card opened and saved must not.
    const QString name = QStringLiteral("Константинопольский-Щербатов Максимилиан");
    const QString id = insert(name, QStringLiteral("M"), QDate(1970, 5, 5));
    raw(QStringLiteral("UPDATE adpatient SET armcode='AWP-0123456789X' WHERE id=?"), {id});

    PatientCardStore store(*db);
    PatientCard card;
    ASSERT_TRUE(store.load(id, card));
    EXPECT_EQ(card.patient.namp, name);
    const TPatient before = card.patient;
    card.patient.notes = QStringLiteral("seen again");
    ASSERT_EQ(store.save(card, before, QDate(2024, 6, 15)), PatientCardStore::SaveResult::saved);
    QSqlQuery row = raw(QStringLiteral("SELECT namp, armcode FROM adpatient WHERE id=?"), {id});
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), name);
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("AWP-0123456789X"));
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
        EXPECT_EQ(v.roundingSteps[8], 0.1);
        EXPECT_EQ(v.roundingSteps[10], 1.0);
    }
}

TEST(PatientValues, InfantsGetFinerRoundingAndTheirMonth)
{
    TPatient p;
    p.b_date = QDate(2024, 1, 1);
    const QDate today(2024, 2, 15); // 45 days: counted from 30.12.1899 that is in February
    EXPECT_EQ(age_on(p, today), 0);
    EXPECT_EQ(p.age_months, 1);
    PatientProcessValues v;
    apply_age_values(p, today, v);
    EXPECT_EQ(v.infantMonths, 2);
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
