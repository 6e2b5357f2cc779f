/*
 * Tests the patient message store against the test database: a normal question uses up the
 * patient's messages_left and raises messages_total and unread_mess, while the consulting doctor's
 * question leaves the limit alone and sets unread_online. Answers mark their question as answered
 * and raise unread_answers. The mark_read calls lower these counters again. Every test starts from
 * patient P1 with exactly one question allowed.
 */
#include "db/messagestore.h"
#include "support/dbtest.h"

using namespace tv;
using namespace tv::test;

class Messages : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        raw("INSERT INTO adpatient SET id='P1', namp='A', messages_left=1");
    }
    int patientValue(const char* column)
    {
        // The column name is pasted into the SQL text, so it must be a literal column of
        // adpatient.
        return rawValue(QStringLiteral("SELECT %1 FROM adpatient WHERE id='P1'").arg(QLatin1String(column))).toInt();
    }
    const QDateTime t0{QDate(2026, 5, 6), QTime(10, 0)};
};

TEST_F(Messages, QuestionsUseTheLimitAndTheConsultantDoesNot)
{
    const QString quoted = QStringLiteral("It's \"urgent\"; DROP TABLE messages; --");
    EXPECT_EQ(messages::send_question(*db, "P1", quoted, false, "CENTRAL", "awp7", t0), messages::SendResult::sent);
    EXPECT_EQ(patientValue("messages_left"), 0);
    EXPECT_EQ(patientValue("messages_total"), 1);
    EXPECT_EQ(patientValue("unread_mess"), 1);
    // The limit is spent: nothing is inserted.
    EXPECT_EQ(messages::send_question(*db, "P1", "again", false, "CENTRAL", "awp7", t0.addSecs(60)),
              messages::SendResult::limitReached);
    // The consulting doctor: to the workstation itself, online flag raised, limit untouched.
    EXPECT_EQ(messages::send_question(*db, "P1", "to myself", true, "Consulting doctor", "awp7", t0.addSecs(120)),
              messages::SendResult::sent);
    EXPECT_EQ(patientValue("messages_left"), 0);
    EXPECT_EQ(patientValue("unread_online"), 1);

    // read lists the newest message first, so the consultant's later message comes before the
    // quoted question.
    const QList<PatientMessage> list = messages::read(*db, "P1");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].text, QStringLiteral("to myself"));
    EXPECT_EQ(list[0].to, QStringLiteral("awp7"));
    EXPECT_EQ(list[1].text, quoted);
    EXPECT_EQ(list[1].to, QStringLiteral("CENTRAL"));
    EXPECT_EQ(list[1].type, QStringLiteral("a2c"));
    EXPECT_EQ(list[1].date, t0);
}

TEST_F(Messages, AnswerMarksTheQuestionAndReadingClearsTheFlags)
{
    ASSERT_EQ(messages::send_question(*db, "P1", "question", false, "CENTRAL", "awp7", t0), messages::SendResult::sent);
    const QString questionId = messages::read(*db, "P1").first().id;
    // An answer that is only blanks is refused and leaves nothing behind, so the next call can
    // still answer the same question.
    EXPECT_FALSE(messages::send_answer(*db, "P1", questionId, "awp7", "  ", "CENTRAL", t0.addSecs(60)));
    ASSERT_TRUE(messages::send_answer(*db, "P1", questionId, "awp7", "answer", "CENTRAL", t0.addSecs(60)));
    QList<PatientMessage> list = messages::read(*db, "P1");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].type, QStringLiteral("c2a"));
    EXPECT_TRUE(list[1].answered);
    EXPECT_EQ(patientValue("unread_answers"), 1);

    // Reading the question clears unread_answers, but the answer itself still counts in
    // unread_mess.
    ASSERT_TRUE(messages::mark_read(*db, "P1", questionId, false));
    EXPECT_EQ(patientValue("unread_mess"), 1); // the answer is still unread
    EXPECT_EQ(patientValue("unread_answers"), 0);
    ASSERT_TRUE(messages::mark_all_read(*db, "P1", true));
    EXPECT_EQ(patientValue("unread_mess"), 0);
    for (const PatientMessage& m : messages::read(*db, "P1"))
        EXPECT_TRUE(m.read);
}
