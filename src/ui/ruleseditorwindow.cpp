/*
 * Edits the rules text that RulesEditorLogic loads from `path`, checking the whole text again on
 * every change and listing its faults in red under the editor. Saving goes through save(). It
 * first asks the logic to save without forcing. If the logic reports HasErrors, the user is asked
 * whether to save anyway, and the save is retried with force set. A Failed outcome shows the
 * logic's message. The dialog is accepted only when save() returns true, and "Back" rejects it.
 */
#include "ui/ruleseditorwindow.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

RulesEditorWindow::RulesEditorWindow(const QString& path, QWidget* parent)
    : QDialog(parent)
    , m_logic(path)
    , m_text(new QPlainTextEdit(this))
    , m_faults(new QLabel(this))
{
    setWindowTitle(translate(RulesEditorLogic::caption()) + QStringLiteral(" - ") + QFileInfo(path).fileName());
    setObjectName(QStringLiteral("rulesEditor"));
    auto* layout = new QVBoxLayout(this);
    // Disabled so the sample rule reads as a greyed hint for the syntax, not as something to click
    // or edit.
    auto* example = new QLabel(QStringLiteral("<1> (САД > 120) И (ДАД > 90) = Систолическая гипертензия </1>"), this);
    example->setEnabled(false);
    layout->addWidget(example);
    m_text->setObjectName(QStringLiteral("rules"));
    m_text->setPlainText(m_logic.text());
    m_text->setMinimumSize(640, 320);
    layout->addWidget(m_text, 1);
    m_faults->setObjectName(QStringLiteral("faults"));
    m_faults->setStyleSheet(QStringLiteral("color:#b00000"));
    m_faults->setWordWrap(true);
    layout->addWidget(m_faults);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* saveButton = new QPushButton(translate("Save"), this);
    saveButton->setObjectName(QStringLiteral("save"));
    auto* back = new QPushButton(translate("Back"), this);
    buttons->addWidget(saveButton);
    buttons->addWidget(back);
    layout->addLayout(buttons);
    // Run once before the signal is connected, so the faults of the loaded text show as soon as
    // the dialog opens rather than after the first keystroke.
    recheck();
    connect(m_text, &QPlainTextEdit::textChanged, this, &RulesEditorWindow::recheck);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

void RulesEditorWindow::recheck()
{
    // Every keystroke rechecks the whole text, and the faults are joined one per line. The label
    // is hidden when there are none so it takes no room.
    const QStringList faults = RulesEditorLogic::check(m_text->toPlainText());
    m_faults->setText(faults.join(QLatin1Char('\n')));
    m_faults->setVisible(!faults.isEmpty());
}

bool RulesEditorWindow::save()
{
    QString message;
    // The first attempt passes false. Only a HasErrors outcome leads to the question and a second
    // call with true. Declining returns false and leaves the dialog open with the text intact.
    RulesEditorLogic::Outcome outcome = m_logic.save(m_text->toPlainText(), false, &message);
    if (outcome == RulesEditorLogic::Outcome::HasErrors) {
        // The faulty rules are skipped when the protocol is made: say so before saving.
        if (!ask_question(message + QStringLiteral("\n\n") + translate("Rules with errors are skipped. Save anyway?"), this))
            return false;
        outcome = m_logic.save(m_text->toPlainText(), true, &message);
    }
    if (outcome == RulesEditorLogic::Outcome::Failed) {
        show_message(message, this);
        return false;
    }
    // Any outcome other than Failed counts as saved, so the Save lambda then accepts the dialog.
    return true;
}

}
