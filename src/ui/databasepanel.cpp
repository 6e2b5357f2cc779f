/*
 * Builds the database panel, a combo of database names with a column of buttons, and routes each
 * button to DatabasePanelLogic, which holds the rules. The panel only asks the user for names,
 * confirmations and passwords, and shows the messages the logic returns. After a step that may
 * change which database exists or is connected, it emits databaseChanged. refresh then refills the
 * combo from the logic and reselects the current name. Data exchange and backups open modal
 * windows that return only when closed.
 */
#include "ui/databasepanel.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "ui/backupwindow.h"
#include "ui/connectdialog.h"
#include "ui/dataserverwindow.h"
#include "ui/questionwindow.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Modal text prompt with its own OK caption; password mode masks the typing. A cancelled dialog
// returns an empty string, the same as an accepted empty answer, so every caller treats both as
// "do nothing".
QString ask_text(QWidget* parent, const QString& prompt, const QString& button, bool password)
{
    QInputDialog dialog(parent);
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(button);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

}

DatabasePanel::DatabasePanel(Tdbform& db, TOptionData& options, SecretStore* secrets, QWidget* parent)
    : QWidget(parent)
    , m_logic(db, options, secrets)
    , m_combo(new QComboBox(this))
    , m_db(db)
    , m_opt(options)
    , m_secrets(secrets)
{
    setObjectName(QStringLiteral("databasePanel"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(translate("Database"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(m_combo);
    m_combo->setEditable(false);

    // Each button is translated, at least 30 px high and appended to the vertical layout in call
    // order, so the order of the calls below is the order on screen.
    auto button = [this, layout](const char* caption, auto slot) {
        auto* b = new QPushButton(translate(caption), this);
        b->setMinimumHeight(30);
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button("Connect", [this] { connectSelected(); });
    button("Create", [this] { createDatabase(); });
    button("Delete", [this] { deleteDatabase(); });
    layout->addSpacing(12);
    button("Data exchange", [this] { openDataExchange(); });
    button("Backups", [this] { openBackups(); });
    // The stretch before Back pushes Back to the bottom of the panel, below the other buttons.
    layout->addStretch();
    button("Back", [this] { emit backRequested(); });
}

void DatabasePanel::refresh()
{
    // The combo is cleared and refilled from the logic's list. The current database is selected
    // only if its name appears in the list; otherwise the selection stays as the refill left it.
    const QStringList names = m_logic.refresh();
    m_combo->clear();
    m_combo->addItems(names);
    const int current = m_combo->findText(m_logic.currentName());
    if (current >= 0)
        m_combo->setCurrentIndex(current);
}

void DatabasePanel::connectSelected()
{
    const QString name = m_combo->currentText();
    // An empty combo, meaning no databases are listed, does nothing.
    if (name.isEmpty())
        return;
    // A failed connect is reported, but databaseChanged is still emitted and the list refreshed,
    // so listeners reload whatever state the attempt left.
    if (!m_logic.connectTo(name))
        show_message(translate("Database not connected"), this);
    emit databaseChanged();
    refresh();
}

void DatabasePanel::createDatabase()
{
    const QString name = ask_text(this, DatabasePanelLogic::createPrompt(), DatabasePanelLogic::createButtonText(),
                                  false)
                             .trimmed();
    // The answer was trimmed above, so a cancel, a blank answer or a whitespace-only answer all
    // end here without reaching the logic.
    if (name.isEmpty())
        return;
    // badName shows the naming rule and stops. exists stops silently, with no refresh. failed
    // shows its message and then, like created, emits databaseChanged and refreshes.
    switch (m_logic.create(name)) {
    case DatabasePanelLogic::CreateResult::badName:
        show_message(DatabasePanelLogic::nameRuleMessage(), this);
        return;
    case DatabasePanelLogic::CreateResult::exists:
        return;
    case DatabasePanelLogic::CreateResult::failed:
        show_message(translate("The database could not be created"), this);
        break;
    case DatabasePanelLogic::CreateResult::created:
        break;
    }
    emit databaseChanged();
    refresh();
}

void DatabasePanel::deleteDatabase()
{
    const QString name = m_combo->currentText();
    if (name.isEmpty())
        return;
    // Deleting takes two steps: the yes/no question, then confirmDelete, which may ask for a
    // password. An empty password or a cancel abandons the delete.
    if (!ask_question(DatabasePanelLogic::deleteQuestion(name), this, DatabasePanelLogic::deleteButtonText()))
        return;
    DatabasePanelLogic::DeleteResult result = m_logic.confirmDelete();
    if (result == DatabasePanelLogic::DeleteResult::askPassword) {
        const QString typed = ask_text(this, DatabasePanelLogic::passwordPrompt(), translate("OK"), true);
        if (typed.isEmpty())
            return;
        result = m_logic.deleteWithPassword(name, typed);
    }
    // Some results have no message, and then nothing is shown. Only a real delete emits
    // databaseChanged, but the list is refreshed in every case that gets this far.
    const QString message = DatabasePanelLogic::message(result);
    if (!message.isEmpty())
        show_message(message, this);
    if (result == DatabasePanelLogic::DeleteResult::deleted)
        emit databaseChanged();
    refresh();
}

void DatabasePanel::openDataExchange()
{
    // A single save callback writes settings through the secret store; it is given to both the
    // data-server window and the connect dialog.
    auto save = [this](const TOptionData& saved) { save_settings(saved, m_secrets); };
    // The configure callback builds a new connect dialog on each click. Its reload step copies
    // programFolder first, so load_settings gets a folder that does not alias the m_opt it fills.
    DataServerWindow window(m_opt, save, [this, save] {
        ConnectDialog dialog(m_db, m_opt, m_awp, save, [this] {
            const QString folder = m_opt.programFolder;
            load_settings(m_opt, folder, m_secrets);
        }, this);
        // Only an accepted connect dialog tells listeners that the database changed.
        if (dialog.exec() == QDialog::Accepted)
            emit databaseChanged();
    }, this);
    window.exec();
}

void DatabasePanel::openBackups()
{
    // Modal: openBackups returns only after the backup window is closed.
    BackupWindow window(m_db, m_opt, this);
    window.exec();
}

}
