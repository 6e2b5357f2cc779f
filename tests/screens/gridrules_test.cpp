// The rules the main window applies, without a display: cell colours, the age, mail and
// total columns, the status line, the right-drag steps and the patient card's validation.
#include "screens/patientcardrules.h"
#include "screens/patientgridrules.h"
#include "screens/rightdragtracker.h"

#include <functional>
#include <gtest/gtest.h>

#include <cmath>

using namespace tv;

namespace {

// Fixed moment that every case passes to paint_cell as ctx.now, so the 12-hour and 25-hour
// self-control cases give the same colours on every run.
const QDateTime kNow(QDate(2024, 5, 10), QTime(12, 0));

// Base row that every colour case starts from: complete, with three measurements, and with an id
// other than "0" so the placeholder rules stay out of the way unless a case sets that id.
PatientRowFacts complete(const QString& id = QStringLiteral("p1"))
{
    PatientRowFacts f;
    f.id = id;
    f.num_m = 3;
    return f;
}

// One colour case: the row and column painted, the three context flags, and the expected outcome.
// background is read only when hasBackground is true; otherwise it stays 0 and is ignored.
struct ColourCase {
    const char* what;
    PatientRowFacts row;
    int column;
    bool selected;
    bool highlighted;
    bool databaseOpen;
    bool hasBackground;
    unsigned background;
};

}

TEST(PatientGridColours, RulesApplyInTheirOrder)
{
    // online and offline differ only in unread_online, so together they show that unread online
    // data outranks the deregistered colour on a critical row.
    PatientRowFacts online = complete();
    online.control = 2;
    online.deregistered = 1;
    online.unread_online = 1;
    PatientRowFacts offline = online;
    offline.unread_online = 0;
    PatientRowFacts incomplete = complete();
    incomplete.incomplete = true;
    // Same incomplete row but with id "0": the placeholder gets no background even in the name
    // column.
    PatientRowFacts placeholder = incomplete;
    placeholder.id = QStringLiteral("0");
    PatientRowFacts critical = complete();
    critical.control = 1;
    // due12h is left unpainted and due25h is painted, so the overdue limit lies somewhere past 12
    // hours and no later than 25 hours.
    PatientRowFacts due12h = complete();
    due12h.cdate = kNow.addSecs(-12 * 3600);
    PatientRowFacts due25h = complete();
    due25h.cdate = kNow.addSecs(-25 * 3600);
    // A row with nothing measured gets no overdue colour, even when its control date is 25 hours
    // old.
    PatientRowFacts due25hNoMeasurements = due25h;
    due25hNoMeasurements.num_m = 0;
    // Incomplete and critical at once: selection wins in the name column, while the critical
    // colour still shows in the other columns.
    PatientRowFacts incompleteCritical = incomplete;
    incompleteCritical.control = 1;

    // The cases set the order of the rules. Unread online data beats deregistered. Selection beats
    // both the incomplete and the critical colours in the name column. A critical background beats
    // the current-row highlight. Selection paints nothing while the database is closed.
    const ColourCase cases[] = {
        {"critical, deregistered and online data", online, 2, false, false, true, true, gridcolour::unreadOnline},
        {"critical and deregistered", offline, 2, false, false, true, true, gridcolour::deregistered},
        {"incomplete card, name column", incomplete, 0, false, false, true, true, gridcolour::incompleteCard},
        {"incomplete card, other column", incomplete, 1, false, false, true, false, 0},
        {"incomplete card of the placeholder", placeholder, 0, false, false, true, false, 0},
        {"selected incomplete card, name column", incomplete, 0, true, false, true, true, gridcolour::selected},
        {"selected critical card, name column", incompleteCritical, 0, true, false, true, true, gridcolour::selected},
        {"selected critical card, other column", incompleteCritical, 3, true, false, true, true, gridcolour::critical},
        {"self-control 12 h ago", due12h, 1, false, false, true, false, 0},
        {"self-control 25 h ago", due25h, 1, false, false, true, true, gridcolour::selfControlOverdue},
        {"self-control 25 h ago, nothing measured", due25hNoMeasurements, 1, false, false, true, false, 0},
        {"current row", complete(), 1, false, true, true, false, 0},
        {"current row of a critical patient", critical, 1, false, true, true, true, gridcolour::critical},
        {"selection without an open database", complete(), 0, true, false, false, false, 0},
    };
    for (const ColourCase& c : cases) {
        CellContext ctx;
        ctx.databaseOpen = c.databaseOpen;
        ctx.selected = c.selected;
        ctx.highlighted = c.highlighted;
        ctx.now = kNow;
        const CellPaint p = paint_cell(c.row, c.column, ctx);
        EXPECT_EQ(p.hasBackground, c.hasBackground) << c.what;
        // The colour is compared only when one is expected; it is printed in hex so a wrong colour
        // can be read against the gridcolour constants.
        if (c.hasBackground) {
            EXPECT_EQ(p.background, c.background) << c.what << " got " << std::hex << p.background;
        }
        // The highlight flag must be set only on a highlighted row that has no background. For
        // example, the current row of a critical patient gets the critical background and no
        // highlight.
        EXPECT_EQ(p.highlight, c.highlighted && !c.hasBackground) << c.what;
    }
}

TEST(PatientGridColours, IncompleteNameIsBlackOtherTextGrey)
{
    PatientRowFacts incomplete = complete();
    incomplete.incomplete = true;
    // A default context is enough here, because only the text colour is checked. Only the clock is
    // set.
    CellContext ctx;
    ctx.now = kNow;
    EXPECT_EQ(paint_cell(incomplete, 0, ctx).text, gridcolour::black);
    EXPECT_EQ(paint_cell(incomplete, 1, ctx).text, gridcolour::text);
}

TEST(PatientGridColumns, AgeMailTotalAndStatusLine)
{
    // Whole years once a year has passed: 1980-05-11 gives 43 and not 44, because the birthday
    // falls one day after today. Under a year the text is in months: 2023-10-01 gives "7 m.", and
    // under a month it is "<1 m.". An invalid date or a future date gives an empty text.
    const QDate today(2024, 5, 10);
    EXPECT_EQ(age_text(QDate(1980, 5, 11), today), QStringLiteral("43"));
    EXPECT_EQ(age_text(QDate(2023, 5, 10), today), QStringLiteral("1"));
    EXPECT_EQ(age_text(QDate(2023, 10, 1), today), QStringLiteral("7 m."));
    EXPECT_EQ(age_text(QDate(2024, 4, 25), today), QStringLiteral("<1 m."));
    EXPECT_EQ(age_text(QDate(), today), QString());
    EXPECT_EQ(age_text(QDate(2025, 1, 1), today), QString());

    // Each step adds one flag to the same row, which shows the icon's precedence: any message
    // gives plain, an unread message gives question, unread answers outrank it with answered, and
    // unread online data brings question back over answered.
    PatientRowFacts f = complete();
    EXPECT_EQ(mail_icon(f), MailIcon::none);
    f.messages_total = 1;
    EXPECT_EQ(mail_icon(f), MailIcon::plain);
    f.unread_mess = 1;
    EXPECT_EQ(mail_icon(f), MailIcon::question);
    f.unread_answers = 1;
    EXPECT_EQ(mail_icon(f), MailIcon::answered);
    f.unread_online = 1;
    EXPECT_EQ(mail_icon(f), MailIcon::question);

    // The second number follows a slash only when it is non-zero. With the last argument false the
    // text is "0", whatever the numbers.
    EXPECT_EQ(total_box_text(120, 3, true), QStringLiteral("120/3"));
    EXPECT_EQ(total_box_text(120, 0, true), QStringLiteral("120"));
    EXPECT_EQ(total_box_text(120, 3, false), QStringLiteral("0"));

    StatusLineInput in;
    EXPECT_EQ(status_line(in).text, QStringLiteral("Database not  opened"));
    in.databaseOpen = true;
    in.databaseName = QStringLiteral("tavrin");
    EXPECT_EQ(status_line(in).text, QStringLiteral("Database tavrin opened"));
    // In network mode the line holds the mode, the own code in parentheses, the served codes
    // joined by commas with no space, then the database and "Local copy". That local-copy case is
    // also shown red. The central line leaves out the served codes even though they are still set.
    in.networking = true;
    in.mode = AwpMode::hospital;
    in.awpCode = QStringLiteral("H1");
    in.servedAwps = {QStringLiteral("A1"), QStringLiteral("B2")};
    in.localCopy = true;
    const StatusLine line = status_line(in);
    EXPECT_EQ(line.text, QStringLiteral("Hospital AWP (H1)A1,B2. Database tavrin Local copy"));
    EXPECT_TRUE(line.red);
    in.mode = AwpMode::central;
    in.localCopy = false;
    EXPECT_EQ(status_line(in).text, QStringLiteral("Central AWP (H1). Database tavrin"));
}

TEST(RightDrag, StepsOncePerLineAndKeepsSteppingAtTheEdges)
{
    // The first move of 20 from 100 gives no step and 21 gives one. The next move to 130 gives 0,
    // so the recorded position moved up to the step point. The move back to 95 then steps by -1.
    RightDragTracker t;
    t.start(100, 20, 400);
    EXPECT_EQ(t.move(115), 0);
    EXPECT_EQ(t.move(120), 0); // exactly one line is not more than one line
    EXPECT_EQ(t.move(121), 1);
    EXPECT_EQ(t.move(130), 0);
    EXPECT_EQ(t.move(95), -1);
    // Near the bottom edge the recorded position stays, so each move steps again.
    t.start(320, 20, 400);
    EXPECT_EQ(t.move(360), 1);
    EXPECT_EQ(t.move(362), 1);
    // After stop, any move returns 0, even one far outside the range given to start.
    t.stop();
    EXPECT_EQ(t.move(500), 0);
}

TEST(PatientCardRules, ValidationNamesEachProblem)
{
    const QDate today(2024, 5, 10);
    PatientCard good;
    good.patient.namp = QStringLiteral("Ivanov I.I.");
    good.patient.b_date = QDate(1970, 1, 1);
    // The sex field is filled through card_sex_letter, so the card holds whatever letter the rules
    // themselves produce.
    good.patient.sex = card_sex_letter(true);
    good.patient.height = 180;
    good.patient.weight = 80;
    good.patient.sad_low = 90;
    good.patient.sad_hi = 160;
    // A card that passes validation gives an empty list, not a list holding an empty text.
    EXPECT_TRUE(PatientCardRules::validate(good, today).isEmpty());

    // Each case changes one field of a copy of the good card and names a fragment that the single
    // resulting problem must contain.
    struct Case {
        const char* what;
        std::function<void(PatientCard&)> change;
        const char* expected;
    };
    // A name of only blanks counts as missing. A NaN weight counts as missing, while an infinite
    // one is out of range. 51 characters go past the 50 limit. A birth date one day after today
    // counts as in the future. A low alarm limit of 170 above the high one of 160 is rejected.
    const Case cases[] = {
        {"no name", [](PatientCard& c) { c.patient.namp = QStringLiteral("  "); }, "required fields: Name"},
        {"no sex", [](PatientCard& c) { c.patient.sex.clear(); }, "required fields: Gender"},
        {"height 0", [](PatientCard& c) { c.patient.height = 0; }, "required fields: Height"},
        {"birth in the future", [](PatientCard& c) { c.patient.b_date = QDate(2024, 5, 11); }, "in the future"},
        {"height too large", [](PatientCard& c) { c.patient.height = 400; }, "Height must be between"},
        {"weight NaN", [](PatientCard& c) { c.patient.weight = std::nan(""); }, "required fields: Weight"},
        {"weight infinite", [](PatientCard& c) { c.patient.weight = HUGE_VAL; }, "Weight must be between"},
        {"name too long", [](PatientCard& c) { c.patient.namp = QString(51, QLatin1Char('N')); }, "Name is longer than 50"},
        {"alarm limits reversed", [](PatientCard& c) { c.patient.sad_low = 170; }, "Alarm limits of SBP"},
        {"critical limits equal",
         [](PatientCard& c) {
             // Equal critical limits are rejected as well, so the low limit must lie strictly
             // below the high one.
             c.patient.c_pulse_low = 60;
             c.patient.c_pulse_hi = 60;
         },
         "Critical limits of HR"},
        {"negative period", [](PatientCard& c) { c.cdays = -1; }, "self-control period"},
        {"document too long", [](PatientCard& c) { c.patient.ncart = QString(16, QLatin1Char('7')); }, "Document"},
    };
    for (const Case& c : cases) {
        PatientCard card = good;
        c.change(card);
        const QStringList problems = PatientCardRules::validate(card, today);
        // ASSERT stops the case before first() is called on an empty list; all problems are joined
        // into the message to show any extra ones.
        ASSERT_EQ(problems.size(), 1) << c.what << ": " << problems.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(problems.first().contains(QLatin1String(c.expected))) << c.what << ": " << problems.first().toStdString();
    }
    // body_changed compares two TPatient values: an identical copy is no change, and a weight
    // change of one unit is.
    TPatient before = good.patient;
    TPatient after = before;
    EXPECT_FALSE(PatientCardRules::body_changed(before, after));
    after.weight = 81;
    EXPECT_TRUE(PatientCardRules::body_changed(before, after));
}
