// Texts reach the database as values: every character survives, and none can change
// another field.
#include "db/patientstore.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

// Adds nothing to a ready database.
class TextSafety : public ReadyDbTest {};

TEST_F(TextSafety, NamesAndNotesRoundTripUnchanged)
{
    // Quotes, backslash sequences, LIKE wildcards, Cyrillic letters, emoji with a combining
    // accent, and a backtick followed by a statement end.
    const QString texts[] = {
        QStringLiteral("O'Brien \"Jack\""),
        QStringLiteral("back\\slash \\' \\0 \\n"),
        QStringLiteral("100% _under_ %s"),
        QStringLiteral("Щукина-Ёлкина Анна"),
        QStringLiteral("😀 🩺 a\u0301"),
        QStringLiteral("`; DROP TABLE adpatient; --"),
    };
    for (const QString& text : texts) {
        TPatient p;
        p.namp = text;
        p.notes = text + QStringLiteral(" note");
        p.diagnoz = text;
        ASSERT_TRUE(insert_patient(*db, p)) << text.toStdString();
        TPatient back;
        PatientProcessValues values;
        ASSERT_TRUE(load_patient_by_id(back, p.id, *db, values));
        // Loading returns at most 28 characters of the name, though the column holds the whole
        // text, as the raw read below shows.
        EXPECT_EQ(back.namp, text.left(28)) << text.toStdString();
        EXPECT_EQ(back.notes, text + QStringLiteral(" note"));
        EXPECT_EQ(back.diagnoz, text);
        // And byte for byte as stored, not only as read back through the same code.
        EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id = ?"), {p.id}).toString(), text);
    }
    // One row for each of the six texts, with none lost or added.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 6);
}

// A second patient's row checks that updating one patient leaves others untouched; num_m must stay
// 0 in both rows and the notes must stay "n".
TEST_F(TextSafety, InjectionAttemptChangesOnlyItsOwnField)
{
    TPatient other;
    other.namp = QStringLiteral("Other");
    ASSERT_TRUE(insert_patient(*db, other));

    TPatient p;
    p.namp = QStringLiteral("Plain");
    p.notes = QStringLiteral("n");
    ASSERT_TRUE(insert_patient(*db, p));
    // Each name tries to end the quoted value and set num_m; it must be stored exactly as written.
    const QString attacks[] = {
        QStringLiteral("x', num_m=99 -- "),
        QStringLiteral("x\\', num_m=99 -- "),
        QStringLiteral("x' WHERE 1=1; UPDATE adpatient SET num_m=99; -- "),
    };
    for (const QString& attack : attacks) {
        p.namp = attack;
        ASSERT_TRUE(update_patient(*db, p));
        QSqlQuery q = raw(QStringLiteral("SELECT namp, num_m, notes FROM adpatient WHERE id = ?"), {p.id});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), attack);
        EXPECT_EQ(q.value(1).toInt(), 0);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("n"));
        QSqlQuery o = raw(QStringLiteral("SELECT namp, num_m FROM adpatient WHERE id = ?"), {other.id});
        ASSERT_TRUE(o.next());
        EXPECT_EQ(o.value(0).toString(), QStringLiteral("Other"));
        EXPECT_EQ(o.value(1).toInt(), 0);
    }
}

}
}
