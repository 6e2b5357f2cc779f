#include "db/keygenerator.h"

#include <QRandomGenerator>
#include <charconv>

namespace tv {

const QString& key_alphabet()
{
    static const QString alphabet = QStringLiteral(
        "ABCDEFGHIJKL"
        "1234567890"
        "MNOPQRST"
        "Y"
        "VWXYZ"
        "abcdefghijklmnopqrst"
        "y"
        "vwxyz"
        "1234567890");
    return alphabet;
}

QString day_number_text(const QDateTime& moment)
{
    static const QDate day0(1899, 12, 30);
    const QDate date = moment.date();
    const QTime time = moment.time();
    const double dayNumber = static_cast<double>(day0.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
    char buf[64];
    // to_chars never uses the locale's decimal separator.
    const auto res = std::to_chars(buf, buf + sizeof buf, dayNumber, std::chars_format::fixed, 13);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    text.replace(QLatin1Char('.'), QLatin1Char('z'));
    return text;
}

QString new_key(const QDateTime& now)
{
    // The system's generator: seeded once from the operating system, so keys made within
    // the same clock tick still differ (re-seeding from the clock would repeat them).
    QRandomGenerator* rng = QRandomGenerator::global();
    const QString& alphabet = key_alphabet();
    QString key;
    key.reserve(30);
    for (int i = 0; i < 11; ++i)
        key += alphabet.at(static_cast<int>(rng->bounded(71)));
    key += day_number_text(now);
    return key;
}

}
