#include "core/translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace tv {

namespace {

constexpr const char* kContext = "tavrin";

std::unique_ptr<QTranslator>& active_translator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

QString& active_language()
{
    static QString language = QStringLiteral("en");
    return language;
}

}

QString translate(const char* sourceText)
{
    return QCoreApplication::translate(kContext, sourceText);
}

QString translate(const QString& sourceText)
{
    const QByteArray utf8 = sourceText.toUtf8();
    return QCoreApplication::translate(kContext, utf8.constData());
}

bool select_language(const QString& language)
{
    auto& translator = active_translator();
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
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

QString application_title(const QString& language)
{
    return language == QLatin1String("ru") ? QStringLiteral("Таврин") : QStringLiteral("Tavrin Hemodynamics");
}

}
