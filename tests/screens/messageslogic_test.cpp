/*
 * Tests the messages screen logic against a database that holds one patient, P1, with no messages
 * left. The first test drives an ordinary workstation. Sending to CENTRAL is refused with the
 * limit text and nothing is stored, while the consulting doctor still gets the message, and
 * closing with back marks every stored message read. The second test gives P1 one message and
 * drives the central workstation. It can only answer a question, and only after a row is selected.
 */
#include "screens/messageslogic.h"
#include "support/dbtest.h"

using namespace tv;
using namespace tv::test;

class MessagesWindow : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // messages_left=0 is what blocks CENTRAL in the first test; the second test raises it to 1
        // before its question is sent.
        raw("INSERT INTO adpatient SET id='P1', namp='A', messages_left=0");
    }
};

TEST_F(MessagesWindow, OrdinaryWorkstationWithoutConsultationsLeftSendsOnlyToTheConsultingDoctor)
{
    MessagesLogic logic(*db, "P1", "awp7", false, true);
    logic.refresh();
    EXPECT_EQ(logic.sendCaption(), QStringLiteral("Send"));
    EXPECT_FALSE(logic.sendEnabled("CENTRAL"));
    EXPECT_TRUE(logic.limitLabelShown("CENTRAL"));
    bool sent = true;
    // sent starts as true so the test can see that a refused send sets it back to false.
    EXPECT_EQ(logic.send({"a", "question"}, "CENTRAL", &sent), QStringLiteral("Message limit reached"));
    EXPECT_FALSE(sent);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM messages").toInt(), 0);

    const QString doctor = MessagesLogic::consultingDoctor();
    EXPECT_TRUE(logic.sendEnabled(doctor));
    EXPECT_FALSE(logic.limitLabelShown(doctor));
    EXPECT_FALSE(logic.needsConfirmation(doctor));
    // The pieces of text are joined with one space when stored, as the rows check below expects.
    EXPECT_EQ(logic.send({"two", "lines"}, doctor, &sent), QString());
    EXPECT_TRUE(sent);
    ASSERT_EQ(logic.rows().size(), 1);
    EXPECT_EQ(logic.rows()[0].text, QStringLiteral("two lines"));
    EXPECT_EQ(logic.send({"  "}, doctor, &sent), QString()); // a blank text does nothing
    EXPECT_FALSE(sent);

    logic.closeWithBack();
    // MIN(mess_read) being 1 means closing with back left no stored message unread.
    EXPECT_EQ(rawValue("SELECT MIN(mess_read) FROM messages").toInt(), 1);
}

TEST_F(MessagesWindow, CentralWorkstationAnswersQuestionsOnly)
{
    raw("UPDATE adpatient SET messages_left=1");
    // The question is dated a minute back, so the answer sent later sorts first in the
    // newest-first rows.
    ASSERT_EQ(messages::send_question(*db, "P1", "question", false, "CENTRAL", "awp7",
                                      QDateTime::currentDateTime().addSecs(-60)), messages::SendResult::sent);
    MessagesLogic central(*db, "P1", "CENTRAL", true, true);
    central.refresh();
    EXPECT_EQ(central.sendCaption(), QStringLiteral("Answer "));
    EXPECT_FALSE(central.sendEnabled("awp7")); // no row selected
    EXPECT_EQ(central.send({"answer"}, "awp7"), QStringLiteral("Please select message for answer"));
    central.select(0);
    EXPECT_TRUE(central.sendEnabled("awp7"));
    bool sent = false;
    EXPECT_EQ(central.send({"answer"}, "awp7", &sent), QString());
    EXPECT_TRUE(sent);
    ASSERT_EQ(central.rows().size(), 2);
    // After the answer the rows reload with the answer at index 0. Its type c2a is not a question,
    // so sending stays disabled even with it selected.
    central.select(0); // the answer, newest first
    EXPECT_EQ(central.rows()[0].type, QStringLiteral("c2a"));
    EXPECT_FALSE(central.sendEnabled("awp7"));
}
