/*
 * Checks how typed birth dates are read against a fixed "today", covering dotted, run-together and
 * dashed forms with two- or four-digit years, plus date_text's output. parse_typed_date gives the
 * date or an invalid QDate. typed_date_state tells text that can still become a date (Partial)
 * from text that never can (None).
 */
#include "core/datetext.h"

#include <gtest/gtest.h>

using namespace tv;

TEST(TypedDate, TheWaysPeopleTypeADate)
{
    // A fixed "today" keeps the two-digit-year rule deterministic. "26" first means 2026, but
    // 14.12.2026 is after 13.12.2026, so the date moves back to 1926.
    const QDate today(2026, 12, 13);
    struct Case { const char* typed; QDate date; TypedDate state; };
    const Case cases[] = {
        {"15.03.1972", QDate(1972, 3, 15), TypedDate::Complete},
        {"15031972", QDate(1972, 3, 15), TypedDate::Complete},
        {"15.3.72", QDate(1972, 3, 15), TypedDate::Complete},
        {"150372", QDate(1972, 3, 15), TypedDate::Complete},
        {" 5-3-1972 ", QDate(1972, 3, 5), TypedDate::Complete},
        {"01.01.26", QDate(2026, 1, 1), TypedDate::Complete},     // this year
        {"14.12.26", QDate(1926, 12, 14), TypedDate::Complete},   // tomorrow is not a birth date
        {"13.12.26", QDate(2026, 12, 13), TypedDate::Complete},   // today is
        {"15.03", QDate(), TypedDate::Partial},
        {"1503", QDate(), TypedDate::Partial},
        {"15.03.197", QDate(), TypedDate::Partial},
        {"31.02.1972", QDate(), TypedDate::Partial},              // no such day, still being corrected
        {"", QDate(), TypedDate::Partial},
        {"503197217678", QDate(), TypedDate::None},
        {"15/03/1972x", QDate(), TypedDate::None},
        {"March 15", QDate(), TypedDate::None},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.typed);
        // The typed text is attached to each failure so the failing case can be told apart.
        EXPECT_EQ(parse_typed_date(text, today), c.date) << c.typed;
        EXPECT_EQ(typed_date_state(text, today), c.state) << c.typed;
    }
    // Day and month are padded to two digits, and an invalid date gives an empty string.
    EXPECT_EQ(date_text(QDate(1972, 3, 5)), QStringLiteral("05.03.1972"));
    EXPECT_EQ(date_text(QDate()), QString());
}
