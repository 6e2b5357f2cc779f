#pragma once

#include "screens/signalimportlogic.h"

#include <QDialog>

class QCheckBox;
class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace tv {

// The signal-file import window `Timpfm`, "Импорт файлов сигнала", shown from the review
// window with Ctrl+Alt+Shift+I: forwards to SignalImportLogic.
class SignalImportWindow : public QDialog {
    Q_OBJECT
public:
    explicit SignalImportWindow(const QString& folder, QWidget* parent = nullptr);

    SignalImportLogic& logic() { return m_logic; }
    void openFolder(const QString& folder);

private:
    void analyseSelected();
    void showFields();
    bool keepGoing();

    SignalImportLogic m_logic;
    QFileSystemModel* m_folders;
    QListWidget* m_list;
    QLineEdit* m_scale;
    QLineEdit* m_output;
    QLineEdit* m_step;
    QPlainTextEdit* m_memo;
    QCheckBox* m_stop;
};

} // namespace tv
