/*
 * Reads dates typed day-first in dotted or packed digit form, judges text still being typed, and
 * prints dates. typed_date_state asks parse_typed_date first and only then looks for a date on its
 * way.
 */
#include "core/datetext.h"

#include <QRegularExpression>

namespace tv {

QDate parse_typed_date(const QString& text, const QDate& today)
{
    const QString t = text.trimmed();
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})$"));
    // The packed form needs exactly two day and two month digits: "150372" matches, but "1503"
    // does not and counts only as Partial.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    QRegularExpressionMatch m = dotted.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return {};
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int year = m.captured(3).toInt();
    if (m.captured(3).size() == 4)
        return QDate(year, month, day);
    // Two digits: this century unless that is still to come.
    const int century = today.year() / 100 * 100;
    const QDate recent(century + year, month, day);
    return recent.isValid() && recent > today ? QDate(century - 100 + year, month, day) : recent;
}

TypedDate typed_date_state(const QString& text, const QDate& today)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return TypedDate::Partial;
    if (parse_typed_date(t, today).isValid())
        return TypedDate::Complete;
    // Up to three groups of digits on the way to a date: "1", "15.", "15.3", "1503", "15.03.19".
    static const QRegularExpression onTheWay(QStringLiteral("^\\d{0,2}([./-]\\d{0,2}([./-]\\d{0,4})?)?$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d{1,8}$"));
    // A complete-looking but impossible "31.02.1972" fails the parser yet fits onTheWay, so it
    // reads as Partial.
    return onTheWay.match(t).hasMatch() || digitsOnly.match(t).hasMatch() ? TypedDate::Partial : TypedDate::None;
}

QString date_text(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

}
