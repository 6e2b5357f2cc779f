// The treatment-schemes window's rules on a real database: what each button does to the
// list, the stored rows and the enabled state, and the messages it gives.
#include "core/tpatient.h"
#include "db/patientstore.h"
#include "screens/schemeslogic.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

class SchemesWindowRules : public ReadyDbTest {
protected:
    // Each test starts from one newly inserted patient and a SchemesLogic already activated for
    // that patient.
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // If the base set-up failed, there is no usable database, so nothing more is inserted.
        if (HasFatalFailure())
            return;
        TPatient p;
        p.namp = QStringLiteral("Сидорова Анна");
        p.sex = QStringLiteral("F");
        p.b_date = QDate(1955, 7, 12);
        ASSERT_TRUE(insert_patient(*db, p));
        // The id is read only after the insert, because the logic and the adpatient query below
        // look the patient up by it.
        patient = p.id;
        // The "A0042" origin reappears in each row's "set by" column, as "A0042 Dr Orlov" in the
        // first test.
        logic = std::make_unique<SchemesLogic>(*db, SchemeOrigin{QStringLiteral("A0042"), 0}, patient, p.namp);
        // Activating here lets every test check the list state before any button is pressed.
        logic->activate();
    }

    // Adds a scheme through the window as a user would; the message, empty on success.
    QString addScheme(const QString& doctor, const QString& consulting, const QString& text, const QDateTime& at)
    {
        logic->add();
        return logic->save(doctor, consulting, text, at);
    }

    QVariant column(const QString& name, const QString& schId)
    {
        // The cast to char makes dates, datetimes and flags come back as text, such as
        // "2026-04-01" for sch_datebeg or "1" for sch_finished, so they can be compared with
        // strings.
        return rawValue(QStringLiteral("select cast(%1 as char) from schemes where sch_id=?").arg(name), {schId});
    }

    QString patient;
    std::unique_ptr<SchemesLogic> logic;
    // Three strictly increasing times, so the newest-first order of the list is fixed.
    const QDateTime day1{QDate(2026, 2, 1), QTime(9, 0)};
    const QDateTime day2{QDate(2026, 4, 1), QTime(10, 0)};
    const QDateTime day3{QDate(2026, 6, 1), QTime(11, 0)};
};

// The fixture's starting state: the title carries the patient's name, only "Add" is enabled, and
// the editor is locked.
TEST_F(SchemesWindowRules, AddSaveListsNewestFirstAndLocksTheEditorAgain)
{
    EXPECT_EQ(logic->title(), QStringLiteral("Treatment schemes, Сидорова Анна"));
    EXPECT_TRUE(logic->addEnabled());
    EXPECT_FALSE(logic->saveEnabled());
    EXPECT_FALSE(logic->editorEnabled());

    logic->add();
    EXPECT_FALSE(logic->addEnabled());
    EXPECT_TRUE(logic->saveEnabled());
    EXPECT_TRUE(logic->editorEnabled());
    EXPECT_TRUE(logic->consultingEnabled());
    // The lines of the text are trimmed and joined with one blank.
    EXPECT_EQ(logic->save(QStringLiteral("Dr Orlov"), {}, QStringLiteral("  amlodipine 5 mg \n\n once a day  "), day1),
              QString());
    EXPECT_TRUE(logic->addEnabled());
    EXPECT_FALSE(logic->saveEnabled());
    EXPECT_FALSE(logic->editorEnabled());
    ASSERT_EQ(addScheme(QStringLiteral("Dr Orlov"), {}, QStringLiteral("bisoprolol"), day2), QString());
    ASSERT_EQ(addScheme(QStringLiteral("Dr Orlov"), {}, QStringLiteral("lisinopril"), day3), QString());

    // Rows are listed newest first, so day3's scheme is at index 0 and carries number 3.
    const auto& rows = logic->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].appointments, QStringLiteral("lisinopril"));
    // Tracing the trim: the lines "amlodipine 5 mg", "" and "once a day" are joined with one blank
    // each, which leaves two blanks where the empty line was.
    EXPECT_EQ(rows[2].appointments, QStringLiteral("amlodipine 5 mg  once a day"));
    EXPECT_EQ(rows[0].number, 3);
    EXPECT_EQ(rows[2].number, 1);
    EXPECT_EQ(rows[0].setBy, QStringLiteral("A0042 Dr Orlov"));
    // A scheme set at this workstation gets type "a2c", while one set by a consulting doctor alone
    // gets "onl" in the next tests.
    EXPECT_EQ(rows[0].type, QStringLiteral("a2c"));
    EXPECT_EQ(rows[0].started, QStringLiteral("2026-06-01")); // a DATE column
}

TEST_F(SchemesWindowRules, SaveRefusesWhatIsMissingAndStoresNothing)
{
    struct Case {
        const char* doctor;
        const char* consulting;
        const char* text;
        const char* message;
    };
    // In each case exactly one required field is missing; a text of only blanks and newlines
    // counts as empty.
    const Case cases[] = {
        {"Dr Orlov", "", " \n  ", "Please fill the \"Medical appointments\" field"},
        {"", "", "amlodipine", "Please fill the \"Scheme set by\" field"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addScheme(QString::fromUtf8(c.doctor), QString::fromUtf8(c.consulting), QString::fromUtf8(c.text),
                            day1),
                  QString::fromUtf8(c.message));
        // The editor stays open with "Save" for the user to complete.
        EXPECT_TRUE(logic->saveEnabled());
    }
    // A zero count shows that neither refused save wrote a row.
    EXPECT_EQ(rawValue(QStringLiteral("select count(*) from schemes")).toInt(), 0);
}

TEST_F(SchemesWindowRules, ConsultingDoctorAloneWritesAnOnlineSchemeAndRaisesUnread)
{
    // The "Scheme set by" field is left empty and only the consulting doctor is filled, which the
    // save accepts.
    ASSERT_EQ(addScheme({}, QStringLiteral("Prof. Lind"), QStringLiteral("add indapamide"), day1), QString());
    const QString id = logic->rows().at(0).id;
    EXPECT_EQ(column(QStringLiteral("sch_authawp"), id).toString(), QStringLiteral("online"));
    EXPECT_EQ(column(QStringLiteral("sch_type"), id).toString(), QStringLiteral("onl"));
    EXPECT_EQ(column(QStringLiteral("sch_author"), id).toString(), QStringLiteral("Prof. Lind"));
    // A single online scheme raises the patient's unread_online counter to 1.
    EXPECT_EQ(rawValue(QStringLiteral("select unread_online from adpatient where id=?"), {patient}).toInt(), 1);
}

TEST_F(SchemesWindowRules, EditRewritesStartKeepsTypeAndRefusesAnEmptyText)
{
    ASSERT_EQ(addScheme({}, QStringLiteral("Prof. Lind"), QStringLiteral("add indapamide"), day1), QString());
    const QString id = logic->rows().at(0).id;

    // "Edit" without a chosen row says so and opens an empty editor.
    EXPECT_EQ(logic->edit(), QStringLiteral("Please select element in the list"));
    EXPECT_TRUE(logic->editorAppointments().isEmpty());
    // Going back and re-activating returns the window to the plain list state before a row is
    // chosen.
    logic->back();
    logic->activate();

    logic->clickRow(0);
    EXPECT_TRUE(logic->editEnabled());
    EXPECT_EQ(logic->edit(), QString());
    EXPECT_EQ(logic->editorAppointments(), QStringLiteral("add indapamide"));
    EXPECT_EQ(logic->editorDoctor(), QStringLiteral("Prof. Lind"));
    // While a row is being edited, neither "Edit" nor the consulting-doctor field is available.
    EXPECT_FALSE(logic->editEnabled());
    EXPECT_FALSE(logic->consultingEnabled());
    // An emptied text would wipe the appointments: refused, the row unchanged.
    EXPECT_EQ(logic->save(QStringLiteral("Dr Orlov"), {}, QStringLiteral("   "), day2),
              QStringLiteral("Please fill the \"Medical appointments\" field"));
    // An empty "Scheme set by" is refused even when the text is filled.
    EXPECT_EQ(logic->save({}, {}, QStringLiteral("x"), day2), QStringLiteral("Please fill the \"Scheme set by\" field"));
    EXPECT_EQ(logic->save(QStringLiteral("Dr Orlov"), {}, QStringLiteral("indapamide 1.5 mg"), day2), QString());

    ASSERT_EQ(logic->rows().size(), 1u);
    EXPECT_EQ(column(QStringLiteral("sch_desc"), id).toString(), QStringLiteral("indapamide 1.5 mg"));
    // The edit moves the start to day2's date, keeps the "onl" type and replaces the author with
    // the new doctor.
    EXPECT_EQ(column(QStringLiteral("sch_datebeg"), id).toString(), QStringLiteral("2026-04-01"));
    EXPECT_EQ(column(QStringLiteral("sch_type"), id).toString(), QStringLiteral("onl"));
    EXPECT_EQ(column(QStringLiteral("sch_author"), id).toString(), QStringLiteral("Dr Orlov"));
}

TEST_F(SchemesWindowRules, FinishEndsTheChosenTreatmentOnce)
{
    ASSERT_EQ(addScheme(QStringLiteral("Dr Orlov"), {}, QStringLiteral("bisoprolol"), day1), QString());
    ASSERT_EQ(addScheme(QStringLiteral("Dr Orlov"), {}, QStringLiteral("lisinopril"), day2), QString());
    // With no row chosen, "Finish" is disabled and a call to it does nothing but return false.
    EXPECT_FALSE(logic->finishEnabled());
    EXPECT_FALSE(logic->finish(day3));

    // The list is newest first, so index 1 is day1's bisoprolol.
    logic->clickRow(1); // the older one
    const QString id = logic->editedId();
    EXPECT_TRUE(logic->finishEnabled());
    EXPECT_TRUE(logic->finish(day3));
    EXPECT_EQ(column(QStringLiteral("sch_finished"), id).toInt(), 1);
    // The finishing time is stored with seconds, e.g. day3 gives "2026-06-01 11:00:00".
    EXPECT_EQ(column(QStringLiteral("sch_findate"), id).toString(), QStringLiteral("2026-06-01 11:00:00"));
    ASSERT_EQ(logic->rows().size(), 2u);
    EXPECT_TRUE(logic->rows()[1].completed);
    EXPECT_EQ(logic->rows()[1].completedOn, QStringLiteral("2026-06-01 11:00:00"));
    EXPECT_FALSE(logic->rows()[0].completed);
    // Finishing one row leaves the other unfinished in the database.
    EXPECT_EQ(column(QStringLiteral("sch_finished"), logic->rows()[0].id).toInt(), 0);

    // A finished treatment is not finished again.
    logic->clickRow(1);
    EXPECT_FALSE(logic->finishEnabled());
}

}
}
