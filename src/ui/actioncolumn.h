#pragma once

#include <QMap>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tv {

// The main window's right-hand column of large buttons, top to bottom: "About" and
// "Manual", "Settings", "Card", (the Bluetooth note) "Measurement", "Results", "Analysis",
// "Database", "Filtering", then "Device" and the exit button. A button whose window is not
// built yet is disabled and says so in its tool tip.
class ActionColumn : public QWidget {
    Q_OBJECT
public:
    explicit ActionColumn(QWidget* parent = nullptr);

    // By object name: about, manual, settings, card, measurement, results, analysis,
    // database, filtering, device, exit.
    QPushButton* button(const QString& name) const { return m_buttons.value(name); }
    void setBluetoothNoteShown(bool shown);
    static void mark_not_available(QPushButton* button);

    // The manual file of the "Manual" popup for an interface language.
    static QString manual_file(const QString& language, bool general);

signals:
    void manualRequested(bool general);

private:
    QPushButton* addButton(const QString& name, const char* caption, bool available);

    QMap<QString, QPushButton*> m_buttons;
    QLabel* m_bluetoothNote;
};

}
