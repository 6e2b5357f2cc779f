/*
 * Lays out the database service dialog and mirrors DatabaseServiceLogic in it: a state line, the
 * server and database names, the statements the last check sent, and the SQL error log. Checking,
 * recounting and clearing the log each call the logic and then refresh, which reads every shown
 * value back from the logic. The statements box is the one exception: only checkAndUpgrade fills
 * it, so it stays empty until a check runs.
 */
#include "ui/databaseservicewindow.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

DatabaseServiceWindow::DatabaseServiceWindow(Tdbform& db, QWidget* parent)
    : QDialog(parent)
    , m_logic(db)
    , m_state(new QLabel(this))
    , m_where(new QLabel(this))
    , m_statements(new QPlainTextEdit(this))
    , m_log(new QPlainTextEdit(this))
{
    setWindowTitle(DatabaseServiceLogic::caption());
    setObjectName(QStringLiteral("databaseService"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    m_state->setObjectName(QStringLiteral("state"));
    head->addRow(translate("State"), m_state);
    head->addRow(translate("Server"), m_where);
    layout->addLayout(head);

    auto* actions = new QHBoxLayout;
    auto* check = new QPushButton(translate("Check and upgrade"), this);
    check->setObjectName(QStringLiteral("check"));
    auto* recount = new QPushButton(translate("Recount patient counters"), this);
    recount->setObjectName(QStringLiteral("recount"));
    actions->addWidget(check);
    actions->addWidget(recount);
    actions->addStretch();
    layout->addLayout(actions);

    auto* sent = new QGroupBox(translate("Statements sent"), this);
    auto* sentLayout = new QVBoxLayout(sent);
    m_statements->setObjectName(QStringLiteral("statements"));
    m_statements->setReadOnly(true);
    m_statements->setLineWrapMode(QPlainTextEdit::NoWrap);
    sentLayout->addWidget(m_statements);
    layout->addWidget(sent, 1);

    auto* log = new QGroupBox(translate("SQL error log"), this);
    auto* logLayout = new QVBoxLayout(log);
    m_log->setObjectName(QStringLiteral("errorLog"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLayout->addWidget(m_log);
    auto* clear = new QPushButton(translate("Clear the log"), this);
    clear->setObjectName(QStringLiteral("clearLog"));
    logLayout->addWidget(clear, 0, Qt::AlignRight);
    layout->addWidget(log, 1);

    auto* back = new QPushButton(translate("Back"), this);
    layout->addWidget(back, 0, Qt::AlignRight);
    setMinimumSize(760, 560);

    // Filled before the buttons are connected, so the dialog opens showing the current state and
    // log.
    refresh();
    connect(check, &QPushButton::clicked, this, &DatabaseServiceWindow::checkAndUpgrade);
    connect(recount, &QPushButton::clicked, this, &DatabaseServiceWindow::recount);
    // Clearing asks first. A failed write is reported, and the refresh runs either way, so the box
    // shows the log as it now stands.
    connect(clear, &QPushButton::clicked, this, [this] {
        if (!ask_question(translate("Clear the log") + QLatin1Char('?'), this))
            return;
        if (!m_logic.clearErrorLog())
            show_message(translate("Error writing"), this);
        refresh();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

void DatabaseServiceWindow::checkAndUpgrade()
{
    // The wait cursor covers the possibly long check and is restored before any message box
    // appears, so the box does not show a busy cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool open = m_logic.checkAndUpgrade();
    QApplication::restoreOverrideCursor();
    // One statement per line, replacing whatever the previous check showed.
    m_statements->setPlainText(m_logic.statementsSent().join(QLatin1Char('\n')));
    refresh();
    // Emitted whether or not the check left the connection open. When it did not, the state text
    // is also shown as a message.
    emit databaseChecked();
    if (!open)
        show_message(m_logic.stateText(), this);
}

void DatabaseServiceWindow::recount()
{
    const bool done = m_logic.recount();
    refresh();
    // Recount reports only Done or Error, after refresh has updated the state and log.
    show_message(done ? translate("Done") : translate("Error"), this);
}

void DatabaseServiceWindow::refresh()
{
    m_state->setText(m_logic.stateText());
    // The state turns dark red while not connected; an empty style sheet restores the default
    // look.
    m_state->setStyleSheet(m_logic.connected() ? QString() : QStringLiteral("color:#b00000"));
    QString where = m_logic.server() + QStringLiteral(" / ") + m_logic.database();
    // The server version is appended in brackets only when the logic reports one.
    if (const QString v = m_logic.serverVersion(); !v.isEmpty())
        where += QStringLiteral("  (") + v + QLatin1Char(')');
    m_where->setText(where);
    m_log->setPlainText(m_logic.errorLogText());
    // Moving to the end keeps the newest log entries in view.
    m_log->moveCursor(QTextCursor::End);
}

}
