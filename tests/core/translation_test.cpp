#include "core/textfile.h"
#include "core/translation.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

using namespace tv;

namespace {

struct CatalogueRow {
    QString en, ru, sv, sk;
};

QList<CatalogueRow> catalogue()
{
    QList<CatalogueRow> rows;
    for (QString line : read_text_lines(QStringLiteral(TAVRIN_SOURCE_DIR "/data/translations/catalogue.tsv"))) {
        if (line.startsWith(QLatin1Char('#')) || line.isEmpty())
            continue;
        line.replace(QLatin1String("\\r"), QLatin1String("\r")).replace(QLatin1String("\\n"), QLatin1String("\n"));
        const QStringList cells = line.split(QLatin1Char('\t'));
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
    for (const auto& [language, column] : {std::pair{"ru", &CatalogueRow::ru}, std::pair{"sv", &CatalogueRow::sv},
                                           std::pair{"sk", &CatalogueRow::sk}}) {
        ASSERT_TRUE(select_language(QString::fromLatin1(language))) << language;
        EXPECT_EQ(current_language(), QString::fromLatin1(language));
        for (const CatalogueRow& row : rows)
            EXPECT_EQ(translate(row.en), row.*column) << language << ": " << row.en.toStdString();
    }
    ASSERT_TRUE(select_language(QStringLiteral("en")));
    EXPECT_EQ(translate("Results were not saved.\rSave now?"), QStringLiteral("Results were not saved.\rSave now?"));
    EXPECT_EQ(translate("Back"), QStringLiteral("Back"));
}

TEST(Translation, UnknownLanguageKeepsEnglish)
{
    test::ensure_application();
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
