/*
 * Collects a source database name, server, user and password, runs import_database into the open
 * database and shows the summary lines in a read-only text box. Patient card conflicts are settled
 * one at a time through a question callback, during which the wait cursor is lifted.
 * open_database_import runs the window as a modal dialog and forwards its imported signal to an
 * optional callback.
 */
#include "ui/importwindow.h"

#include "core/translation.h"
#include "db/databaseimport.h"
#include "ui/questionwindow.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

ImportWindow::ImportWindow(Tdbform& db, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_database(new QLineEdit(this))
    , m_server(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_summary(new QPlainTextEdit(this))
    , m_import(new QPushButton(translate("Import"), this))
{
    setWindowTitle(translate("Database import"));
    m_server->setPlaceholderText(translate("this server"));
    m_user->setPlaceholderText(translate("the account of the open database"));
    // The password is masked and, unlike the other fields, is not trimmed, so leading and trailing
    // spaces stay part of it.
    m_password->setEchoMode(QLineEdit::Password);
    m_summary->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(translate("Database"), m_database);
    form->addRow(translate("Server"), m_server);
    form->addRow(translate("User"), m_user);
    form->addRow(translate("Password"), m_password);
    auto* close = new QPushButton(translate("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_import);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_summary, 1);
    layout->addLayout(buttons);
    connect(m_import, &QPushButton::clicked, this, [this] { runImport(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(480, 420);
}

bool ImportWindow::runImport()
{
    ImportSource source{m_database->text().trimmed(), m_server->text().trimmed(), m_user->text().trimmed(),
                        m_password->text()};
    // Lists the differing columns comma-separated; Replace gives ConflictChoice::Replace, and
    // anything else keeps the existing card.
    auto choose = [this](const PatientConflict& c) {
        const QString text = translate("The card of patient \"%1\" differs in the imported database (%2). "
                                       "Replace it with the imported card?")
                                 .arg(c.name, c.columns.join(QStringLiteral(", ")));
        return ask_question(text, this, translate("Replace"), translate("Keep")) ? ConflictChoice::Replace
                                                                                 : ConflictChoice::Keep;
    };
    // Qt's override cursors form a stack; the callback restores before asking and sets again
    // afterwards, so the question shows a normal cursor and the set/restore calls stay balanced.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ImportSummary summary = import_database(m_db, source, [&](const PatientConflict& c) {
        QApplication::restoreOverrideCursor();
        const ConflictChoice choice = choose(c);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return choice;
    });
    QApplication::restoreOverrideCursor();
    m_summary->setPlainText(summary.lines().join(QLatin1Char('\n')));
    // imported is emitted only on success, and the same flag is returned.
    if (summary.ok)
        emit imported();
    return summary.ok;
}

void open_database_import(Tdbform& db, QWidget* parent, const std::function<void()>& imported)
{
    ImportWindow window(db, parent);
    // The callback is connected only when it is non-empty, with the window as context, so the
    // connection ends with the stack-allocated window.
    if (imported)
        QObject::connect(&window, &ImportWindow::imported, &window, imported);
    window.exec();
}

}
