/*
 * Checks core/translation.h against the catalogue file data/translations/catalogue.tsv and against
 * the sources themselves. catalogue() reads tab-separated rows of English text with its Russian,
 * Swedish and Slovak forms; the tests select each language and compare translate() with the row,
 * then check Qt's own texts, the locale, the title and the language picked at first start. A last
 * test scans every .cpp and .h under src for literal texts given to translate or TV_TR_NOOP and
 * expects each one to have a catalogue row.
 */
#include "core/textfile.h"
#include "core/translation.h"
#include "support/eventloop.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QLocale>
#include <gtest/gtest.h>

using namespace tv;

namespace {

struct CatalogueRow {
    // Columns in file order: the English key first, then the three translations.
    QString en, ru, sv, sk;
};

QList<CatalogueRow> catalogue()
{
    QList<CatalogueRow> rows;
    for (QString line : read_text_lines(QStringLiteral(TAVRIN_SOURCE_DIR "/data/translations/catalogue.tsv"))) {
        // Lines starting with # and blank lines are skipped; the escapes \r and \n written in the
        // file are turned back into the characters, so keys match the strings used in code.
        if (line.startsWith(QLatin1Char('#')) || line.isEmpty())
            continue;
        line.replace(QLatin1String("\\r"), QLatin1String("\r")).replace(QLatin1String("\\n"), QLatin1String("\n"));
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Rows with fewer than four cells are dropped, and cells past the fourth are ignored.
        if (cells.size() >= 4)
            rows.append({cells[0], cells[1], cells[2], cells[3]});
    }
    return rows;
}

}

TEST(Translation, EveryCatalogueTextReachesEachLanguage)
{
    test::ensure_application();
    const QList<CatalogueRow> rows = catalogue();
    ASSERT_FALSE(rows.isEmpty());
    // Each pair names a language and the member pointer of its column, read with row.*column
    // below.
    for (const auto& [language, column] : {std::pair{"ru", &CatalogueRow::ru}, std::pair{"sv", &CatalogueRow::sv},
                                           std::pair{"sk", &CatalogueRow::sk}}) {
        ASSERT_TRUE(select_language(QString::fromLatin1(language))) << language;
        EXPECT_EQ(current_language(), QString::fromLatin1(language));
        for (const CatalogueRow& row : rows)
            EXPECT_EQ(translate(row.en), row.*column) << language << ": " << row.en.toStdString();
    }
    // In English, translate returns its argument unchanged, including an embedded carriage return.
    ASSERT_TRUE(select_language(QStringLiteral("en")));
    EXPECT_EQ(translate("Results were not saved.\rSave now?"), QStringLiteral("Results were not saved.\rSave now?"));
    EXPECT_EQ(translate("Back"), QStringLiteral("Back"));
}

TEST(Translation, UnknownLanguageKeepsEnglish)
{
    test::ensure_application();
    // select_language reports false for a language outside the four and leaves English current.
    EXPECT_FALSE(select_language(QStringLiteral("de")));
    EXPECT_EQ(current_language(), QStringLiteral("en"));
    EXPECT_EQ(translate("Back"), QStringLiteral("Back"));
}

TEST(Translation, ApplicationTitleFollowsLanguage)
{
    EXPECT_EQ(application_title(QStringLiteral("ru")), QStringLiteral("Таврин"));
    EXPECT_EQ(application_title(QStringLiteral("en")), QStringLiteral("Tavrin Hemodynamics"));
    EXPECT_EQ(application_title(QStringLiteral("sk")), QStringLiteral("Tavrin Hemodynamics"));
}

TEST(Translation, QtsOwnTextsAndTheLocaleFollowTheLanguage)
{
    test::ensure_application();
    struct Case { const char* language; QLocale::Language locale; const char* context; const char* cancel; const char* march; };
    const Case cases[] = {
        {"ru", QLocale::Russian, "QPlatformTheme", "Отмена", "март"},
        {"sk", QLocale::Slovak, "QDialogButtonBox", "Zrušiť", "marec"},
        {"sv", QLocale::Swedish, "QDialogButtonBox", "Avbryt", "mars"},
        {"en", QLocale::English, "QPlatformTheme", "Cancel", "March"},
    };
    for (const Case& c : cases) {
        // Selecting a language also sets the default QLocale and the Qt catalogue in use, so
        // standard button texts and month names follow it.
        ASSERT_TRUE(select_language(QString::fromLatin1(c.language))) << c.language;
        EXPECT_EQ(QLocale().language(), c.locale) << c.language;
        EXPECT_EQ(QCoreApplication::translate(c.context, "Cancel"), QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_EQ(QLocale().standaloneMonthName(3).toLower(), QString::fromUtf8(c.march).toLower()) << c.language;
    }
    // Back to English, Qt's catalogue goes with the program's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // After the failed switch to "de", the locale remains English.
    EXPECT_FALSE(select_language(QStringLiteral("de")));
    EXPECT_EQ(QLocale().language(), QLocale::English);
}

TEST(Translation, FirstStartSpeaksTheDesktopsLanguageWhenItIsOneOfTheFour)
{
    struct Case { const char* desktop; const char* language; };
    // A desktop locale in one of the four languages picks it whatever the country; any other,
    // including C, falls back to Russian.
    const Case cases[] = {{"sv_SE", "sv"}, {"sk_SK", "sk"}, {"ru_RU", "ru"}, {"en_US", "en"},
                          {"en_GB", "en"}, {"de_DE", "ru"}, {"C", "ru"}, {"fi_FI", "ru"}};
    for (const Case& c : cases)
        EXPECT_EQ(first_start_language(QLocale(QString::fromLatin1(c.desktop))), QString::fromLatin1(c.language)) << c.desktop;
}

namespace {

// The texts the sources hand to translate(...) as literals (adjacent literals joined, escapes
// read), so that a caption added without its catalogue line shows up here rather than as an
// English word in a Russian window.
QSet<QString> texts_passed_to_translate()
{
    // The call pattern allows an optional "tavrin" context argument and an optional
    // QStringLiteral( wrapper, then captures one or more adjacent string literals with their
    // escapes left as written.
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:translate|TV_TR_NOOP)\(\s*(?:"tavrin"\s*,\s*)?(?:QStringLiteral\(\s*)?((?:"(?:\\.|[^"\\])*"\s*)+))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:\\.|[^"\\])*)")re"));
    QSet<QString> texts;
    QDirIterator files(QStringLiteral(TAVRIN_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& m : call.globalMatch(source)) {
            QString text;
            // Adjacent literals are joined by appending the content of each, without its quotes.
            for (const QRegularExpressionMatch& part : literal.globalMatch(m.captured(1)))
                text += part.captured(1);
            // Escapes are then read, so the text equals the runtime string and can be compared
            // with the catalogue keys.
            text.replace(QLatin1String("\\\""), QLatin1String("\""))
                .replace(QLatin1String("\\r"), QLatin1String("\r"))
                .replace(QLatin1String("\\n"), QLatin1String("\n"))
                .replace(QLatin1String("\\\\"), QLatin1String("\\"));
            texts.insert(text);
        }
    }
    return texts;
}

}

TEST(Translation, EveryTextTheSourcesTranslateHasItsCatalogueLine)
{
    QSet<QString> known;
    for (const CatalogueRow& row : catalogue())
        known.insert(row.en);
    const QSet<QString> used = texts_passed_to_translate();
    ASSERT_GT(used.size(), 100); // the scan found the program's texts at all
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList missing;
    for (const QString& text : used) {
        // Texts the system itself gives in Russian are shown as they stand in every language;
        // counted texts (%n) are Qt's plural entries, outside the catalogue.
        if (!known.contains(text) && !text.contains(cyrillic) && !text.contains(QLatin1String("%n")))
            missing << text;
    }
    // Sorting gives a stable, readable list in the failure message.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "without a catalogue line:\n" << missing.join(QLatin1Char('\n')).toStdString();
}
