/*
 * Routes every interface text through one Qt translation context and switches the program's
 * language at run time. select_language sets the default locale and Qt's own catalogue, then
 * replaces the program's catalogue with one from the resources. translate records each changed
 * text against its English source, so source_text can map a shown caption back after a switch. The
 * installed translators and the current language live in function-level statics shared by these
 * functions.
 */
#include "core/translation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace tv {

namespace {

// The single context of every lookup; catalogue entries filed under any other context are never
// found.
constexpr const char* kContext = "tavrin";

std::unique_ptr<QTranslator>& active_translator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Qt's own texts (standard buttons, the calendar, file dialogs): the distribution's catalogue.
std::unique_ptr<QTranslator>& qt_translator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Russian, Swedish and Slovak get their country's locale; anything else, "en" included, falls back
// to British English.
QLocale locale_of(const QString& language)
{
    if (language == QLatin1String("ru"))
        return QLocale(QLocale::Russian, QLocale::Russia);
    if (language == QLatin1String("sv"))
        return QLocale(QLocale::Swedish, QLocale::Sweden);
    if (language == QLatin1String("sk"))
        return QLocale(QLocale::Slovak, QLocale::Slovakia);
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// The previous Qt catalogue is always taken out first; for "en" none is installed, and when the
// distribution has no file for the language Qt's texts stay untranslated.
void load_qt_catalogue(const QString& language)
{
    auto& translator = qt_translator();
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    if (language == QLatin1String("en"))
        return;
    auto next = std::make_unique<QTranslator>();
    // "qt_xx" names the module catalogues (qtbase_xx, ...) where the distribution splits them.
    if (next->load(QStringLiteral("qt_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(next.get());
        translator = std::move(next);
    }
}

QString& active_language()
{
    static QString language = QStringLiteral("en");
    return language;
}

// Every translation handed out, with its English source: a window built in one language
// can be translated again after a switch.
QHash<QString, QString>& shown_sources()
{
    static QHash<QString, QString> sources;
    return sources;
}

// Only texts that a catalogue changed are recorded; an unchanged text is already its own source,
// which source_text returns anyway.
QString remembered(const char* sourceText, QString shown)
{
    if (shown != QLatin1String(sourceText))
        shown_sources().insert(shown, QString::fromUtf8(sourceText));
    return shown;
}

}

QString translate(const char* sourceText)
{
    return remembered(sourceText, QCoreApplication::translate(kContext, sourceText));
}

QString translate(const QString& sourceText)
{
    const QByteArray utf8 = sourceText.toUtf8();
    // The lookup takes a byte string, so the text is converted to UTF-8 and held in `utf8` for the
    // whole call.
    return remembered(utf8.constData(), QCoreApplication::translate(kContext, utf8.constData()));
}

QString source_text(const QString& shown)
{
    return shown_sources().value(shown, shown);
}

bool select_language(const QString& language)
{
    // Month and day names, numbers and Qt's own texts follow the interface language; a
    // language without a catalogue of ours stays English throughout.
    const bool known = language == QLatin1String("en") || QFileInfo::exists(QStringLiteral(":/i18n/tavrin_%1.qm").arg(language));
    QLocale::setDefault(locale_of(known ? language : QStringLiteral("en")));
    load_qt_catalogue(known ? language : QStringLiteral("en"));
    auto& translator = active_translator();
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    // Reset before loading, so that a failed load below leaves "en" as the reported language with
    // no catalogue of ours installed.
    active_language() = QStringLiteral("en");
    if (language == QLatin1String("en"))
        return true;
    auto next = std::make_unique<QTranslator>();
    if (!next->load(QStringLiteral(":/i18n/tavrin_%1.qm").arg(language)))
        return false;
    QCoreApplication::installTranslator(next.get());
    translator = std::move(next);
    active_language() = language;
    return true;
}

QString current_language()
{
    return active_language();
}

// Russian shares the default branch with every language outside the four.
QString first_start_language(const QLocale& desktop)
{
    switch (desktop.language()) {
    case QLocale::English:
        return QStringLiteral("en");
    case QLocale::Swedish:
        return QStringLiteral("sv");
    case QLocale::Slovak:
        return QStringLiteral("sk");
    case QLocale::Russian:
    default:
        return QStringLiteral("ru");
    }
}

QString application_title(const QString& language)
{
    return language == QLatin1String("ru") ? QStringLiteral("Таврин") : QStringLiteral("Tavrin Hemodynamics");
}

}
