#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tv {

class Tdbform;

// The database import window (Ctrl+I of the main window): another database of this program,
// on this server or another, merged into the open one; asks before replacing a patient's
// card and shows what came in.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ImportWindow(Tdbform& db, QWidget* parent = nullptr);

    QLineEdit* databaseEdit() const { return m_database; }
    QLineEdit* serverEdit() const { return m_server; }
    QPlainTextEdit* summaryView() const { return m_summary; }
    // Runs the import; true when it ran (the summary shows the counts or the reason).
    bool runImport();

signals:
    void imported();

private:
    Tdbform& m_db;
    QLineEdit* m_database;
    QLineEdit* m_server;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QPlainTextEdit* m_summary;
    QPushButton* m_import;
};

// Ctrl+I of the main window: the import window, modal; `imported` runs after each import
// that ran (the main window lists the patients again).
void open_database_import(Tdbform& db, QWidget* parent, const std::function<void()>& imported);

}
