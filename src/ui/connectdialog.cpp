/*
 * A modal dialog, shown when the network database does not answer, that lets the user reconnect
 * with the same or edited settings, switch to the local database or a temporary local copy, or
 * exit. The fields start from ConnectDialogLogic::initialEdits, and each reconnect passes the
 * current field texts back to the logic. The logic's attemptFinished signal ends the busy state,
 * then either accepts the dialog or reports the failure through the message sink or a message
 * window. Accept follows a successful attempt or either switch; Exit rejects.
 */
#include "ui/connectdialog.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tv {

ConnectDialog::ConnectDialog(Tdbform& db, TOptionData& options, const QString& awpCode,
                             std::function<void(const TOptionData&)> save, std::function<void()> reload,
                             QWidget* parent)
    : QDialog(parent)
    , m_logic(db, options, awpCode, std::move(save), std::move(reload))
    , m_settings(new QGroupBox(translate("Connection settings"), this))
    , m_server(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_database(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_savePassword(new QCheckBox(translate("Save password"), this))
    , m_status(new QLabel(this))
    , m_waiting(new QProgressBar(this))
    , m_connect(new QPushButton(translate("Connect again"), this))
{
    setObjectName(QStringLiteral("connectDialog"));
    setWindowTitle(translate("Connecting to server"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(translate("The network database does not answer."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout(m_settings);
    const ConnectDialogLogic::Edits edits = m_logic.initialEdits();
    m_server->setText(edits.server);
    m_user->setText(edits.user);
    m_database->setText(edits.database);
    m_password->setText(edits.password);
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword->setChecked(m_logic.savePassword());
    form->addRow(translate("Server"), m_server);
    form->addRow(translate("User"), m_user);
    form->addRow(translate("Database"), m_database);
    form->addRow(translate("Password"), m_password);
    form->addRow(QString(), m_savePassword);
    m_settings->hide();
    layout->addWidget(m_settings);
    // The checkbox writes to the logic at once, not only when a connection is attempted.
    connect(m_savePassword, &QCheckBox::toggled, this, [this](bool on) { m_logic.setSavePassword(on); });

    m_status->setWordWrap(true);
    // A range of 0 to 0 makes Qt draw an indeterminate busy bar instead of a percentage.
    m_waiting->setRange(0, 0);
    m_waiting->hide();
    layout->addWidget(m_status);
    layout->addWidget(m_waiting);

    // Each button goes into m_buttons so that setBusy can disable all four at once while an
    // attempt runs.
    auto addButton = [this, layout](QPushButton* b) {
        b->setMinimumHeight(30);
        layout->addWidget(b);
        m_buttons << b;
        return b;
    };
    connect(addButton(m_connect), &QPushButton::clicked, this, [this] { connectAgain(); });
    connect(addButton(new QPushButton(translate("Switch to local database"), this)), &QPushButton::clicked, this,
            [this] {
                m_logic.switchToLocal();
                accept();
            });
    connect(addButton(new QPushButton(translate("Switch to temporary local copy"), this)), &QPushButton::clicked,
            this, [this] {
                m_logic.switchToTemporaryLocalCopy();
                accept();
            });
    connect(addButton(new QPushButton(translate("Exit"), this)), &QPushButton::clicked, this, &QDialog::reject);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    connect(shortcut, &QShortcut::activated, this, [this] { showSettings(); });
    // The attempt's answer arrives later through this signal; setBusy(false) runs first so the
    // buttons come back on failure too.
    connect(&m_logic, &ConnectDialogLogic::attemptFinished, this, [this](bool connected) {
        setBusy(false);
        if (connected) {
            accept();
            return;
        }
        // A message sink, when set, replaces the message window, so nothing blocks.
        if (m_sink)
            m_sink(ConnectDialogLogic::failureMessage());
        else
            show_message(ConnectDialogLogic::failureMessage(), this);
    });
    setMinimumWidth(380);
}

bool ConnectDialog::settingsShown() const
{
    // isHidden reflects only the explicit hide and show calls, so the answer is right even before
    // the dialog itself is visible.
    return !m_settings->isHidden();
}

void ConnectDialog::showSettings()
{
    m_settings->show();
    // Lets the dialog grow to fit the group that has just appeared.
    adjustSize();
}

void ConnectDialog::connectAgain()
{
    setBusy(true);
    // The four texts are read at click time, in the order server, user, database, password, so
    // edits in the settings group count even when they were never saved.
    m_logic.connectAgain({m_server->text(), m_user->text(), m_database->text(), m_password->text()});
}

void ConnectDialog::setBusy(bool busy)
{
    // Disabling every button and the settings group means no second attempt or switch can start
    // while one is running.
    for (QPushButton* b : m_buttons)
        b->setEnabled(!busy);
    m_settings->setEnabled(!busy);
    m_waiting->setVisible(busy);
    m_status->setText(busy ? translate("Connecting... (up to 5 seconds)") : QString());
}

}
