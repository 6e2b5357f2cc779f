/*
 * Checks new_key and key_alphabet. Under a German locale, a key for a fixed instant has 30
 * characters: eleven drawn from the alphabet, then the day number, a 'z' and the fraction of the
 * day. The alphabet has 72 characters with a few fixed members. The last test makes 5000 keys for
 * one instant and expects them all to differ.
 */
#include "db/keygenerator.h"

#include <QLocale>
#include <QSet>
#include <clocale>
#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(KeyGenerator, ThirtyCharactersWithTheDayNumberAfterElevenRandomOnes)
{
    // A locale whose decimal separator is a comma must not change the key.
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    const QDateTime moment(QDate(2024, 3, 1), QTime(12, 0, 0));
    const QString key = new_key(moment);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    (void)previous;

    ASSERT_EQ(key.size(), 30);
    // The random part may itself contain 'z', so its 'z's are subtracted; exactly one must remain
    // in the tail, as the separator between the day and its fraction.
    EXPECT_EQ(key.count(QLatin1Char('z')) - key.left(11).count(QLatin1Char('z')), 1);
    // 1 March 2024 is day 45352 counted from 30.12.1899; noon is half a day.
    EXPECT_EQ(key.mid(11), QStringLiteral("45352z5000000000000"));
    // Only the first 71 alphabet characters may appear in the random part; the 72nd, which the
    // next test pins as '0', is never drawn.
    const QString drawable = key_alphabet().left(71);
    for (const QChar c : key.left(11))
        EXPECT_TRUE(drawable.contains(c)) << key.toStdString();
}

TEST(KeyGenerator, AlphabetHasTheDocumentedShape)
{
    const QString& a = key_alphabet();
    ASSERT_EQ(a.size(), 72);
    EXPECT_FALSE(a.contains(QLatin1Char('U')));
    EXPECT_FALSE(a.contains(QLatin1Char('u')));
    EXPECT_EQ(a.count(QLatin1Char('Y')), 2);
    EXPECT_EQ(a.count(QLatin1Char('y')), 2);
    EXPECT_EQ(a.count(QLatin1Char('7')), 2);
    EXPECT_EQ(a.back(), QLatin1Char('0'));
}

TEST(KeyGenerator, KeysOfTheSameInstantDiffer)
{
    const QDateTime moment = QDateTime::currentDateTime();
    QSet<QString> keys;
    for (int i = 0; i < 5000; ++i)
        keys.insert(new_key(moment));
    EXPECT_EQ(keys.size(), 5000);
}

}
}
