// The patient card's loading and saving on a private database server.
#include "core/tpatient.h"
#include "db/patientstore.h"
#include "screens/patientcardstore.h"
#include "support/dbtest.h"

#include <QSqlQuery>
#include <utility>
#include <vector>

namespace tv::test {
namespace {

// The tests run on the ReadyDbTest database, and every load_patient_by_id call here is given the
// same process values.
class PatientCardSaving : public ReadyDbTest {
protected:
    PatientProcessValues values;
};


// Every field the card edits, under its column, so that a column one writer drops or another
// puts in the wrong place is named.
std::vector<std::pair<const char*, QString>> card_columns(const TPatient& p)
{
    // Each field is made a string (the date in ISO form, numbers with QString::number), so a whole
    // card compares in one loop. A column that is dropped or swapped shows up under its own name.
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
    // Both lists come from card_columns in the same order, so index i is the same column in each.
    const auto a = card_columns(actual);
    const auto e = card_columns(expected);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].second, e[i].second) << where << ": " << a[i].first;
}

// A card with a different value in every field (`shift` gives a second such card).
TPatient full_card(int shift)
{
    TPatient p;
    // shift goes into every text, so cards 0 and 1 differ in each field.
    p.ncart = QStringLiteral("N-%1").arg(100 + shift);
    p.namp = QStringLiteral("Сидорова Анна %1").arg(shift);
    p.b_date = QDate(1971 + shift, 3, 4);
    p.weight = 72.5 + shift;
    p.height = 166 + shift;
    // Shift 0 gives the Cyrillic letter and any other shift gives "M", so sex differs between the
    // two cards as well.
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
    // The twelve limits take consecutive values: 101..112 for shift 0 and 121..132 for shift 1. No
    // two limits on a card are equal, so a limit written to another limit's column is caught.
    int v = 101 + 20 * shift;
    for (int* limit : {&p.sad_low, &p.dad_low, &p.pulse_low, &p.sad_hi, &p.dad_hi, &p.pulse_hi, &p.c_sad_low,
                       &p.c_dad_low, &p.c_pulse_low, &p.c_sad_hi, &p.c_dad_hi, &p.c_pulse_hi})
        *limit = v++;
    return p;
}

TEST_F(PatientCardSaving, CardSavedThroughTheStoreReadsBackWholeInEveryField)
{
    PatientCardStore store(*db);
    const QDate today(2024, 6, 15);
    PatientCard card;
    card.patient = full_card(0);
    card.cdays = 21;
    // The card is saved against an empty previous card. The store fills in card.patient.id, which
    // the next line reads.
    ASSERT_EQ(store.save(card, TPatient{}, today), PatientCardStore::SaveResult::saved);
    const QString id = card.patient.id;

    TPatient back;
    // Starting cdays at -1 shows that the load wrote 21 through the pointer.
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
    // The second card is saved against the first one, a day later. The same row is updated: the
    // table still has one patient. Height and weight changed, so the history gains a second entry.
    ASSERT_EQ(store.save(card, before, today.addDays(1)), PatientCardStore::SaveResult::saved);
    ASSERT_TRUE(load_patient_by_id(back, id, *db, values, today, &cdays));
    expect_same_card(back, full_card(1), "changed card");
    EXPECT_EQ(cdays, 0);
    EXPECT_EQ(back.hw_history.size(), 2u);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 1);
}

TEST_F(PatientCardSaving, RowWrittenWithoutTheCardLoadsIntoTheCardAndKeepsWhatTheCardDoesNotWrite)
{
    TPatient p = full_card(0);
    // insert_patient writes the row without the card's store. The raw update then sets columns the
    // card never edits, cdays among them.
    ASSERT_TRUE(insert_patient(*db, p));
    raw(QStringLiteral("UPDATE adpatient SET num_m=4, control=2, transfers=3, transfers_to_add=5, transferred=6, "
                       "messages_left=7, cdays=9 WHERE id=?"),
        {p.id});

    PatientCardStore store(*db);
    PatientCard card;
    ASSERT_TRUE(store.load(p.id, card));
    expect_same_card(card.patient, full_card(0), "loaded card");
    // The card's cdays is read from the column that only the raw update set.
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
    // The expected values follow the order of the SELECT: columns 0..6 are the counters and cdays,
    // and column 7 is notes.
    const int expected[] = {4, 2, 3, 5, 6, 7, 9};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row.value(i).toInt(), expected[i]) << "column " << i;
    EXPECT_EQ(row.value(7).toString(), QStringLiteral("seen again"));
    // Only notes changed, not height or weight, so the history stays empty.
    EXPECT_TRUE(store.history(p.id).isEmpty()) << "no body change, no history entry";
}

TEST_F(PatientCardSaving, CardKeepsTheStoredNameAndAwpCodeWhole)
{
    // The record cuts both for printing; a card opened and saved must not.
    const QString name = QStringLiteral("Константинопольский-Щербатов Максимилиан");
    TPatient p;
    p.namp = name;
    p.sex = QStringLiteral("M");
    p.b_date = QDate(1970, 5, 5);
    p.weight = 70;
    p.height = 170;
    ASSERT_TRUE(insert_patient(*db, p));
    const QString id = p.id;
    // The AWP code is put in by raw SQL, so the card first meets it on load.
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
    // The name and the AWP code stored after a load and save are whole, not cut.
    EXPECT_EQ(row.value(0).toString(), name);
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("AWP-0123456789X"));
}

}
}
