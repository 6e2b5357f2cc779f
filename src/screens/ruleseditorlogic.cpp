/*
 * Loads the rules text from its path, checks a text by parsing it and turning each parse error
 * into a translated line message, and writes a text only when it has no errors or the caller
 * passes `anyway`. A successful write becomes the new loaded text.
 */
#include "screens/ruleseditorlogic.h"

#include "analysis/analysisrules.h"
#include "core/translation.h"

namespace tv {

RulesEditorLogic::RulesEditorLogic(QString path)
    : m_path(std::move(path))
    , m_loaded(QString::fromStdString(LoadAnalysisRulesText(m_path.toStdString())))
{
}

QStringList RulesEditorLogic::check(const QString& text)
{
    QStringList faults;
    const AnalysisRules rules = AnalysisRules::parse(text.toStdString());
    for (const RuleError& e : rules.errors())
        faults << translate("Line %1: %2").arg(e.line).arg(translate(QString::fromStdString(e.message)));
    return faults;
}

RulesEditorLogic::Outcome RulesEditorLogic::save(const QString& text, bool anyway, QString* message)
{
    const QStringList faults = check(text);
    if (!faults.isEmpty() && !anyway) {
        if (message)
            *message = faults.join(QLatin1Char('\n'));
        return Outcome::HasErrors;
    }
    // A non-zero result from the write counts as failure, and the loaded text then stays what it
    // was.
    if (SaveAnalysisRulesText(m_path.toStdString(), text.toStdString()) != 0) {
        if (message)
            *message = translate("Error writing");
        return Outcome::Failed;
    }
    m_loaded = text;
    return Outcome::Saved;
}

}
