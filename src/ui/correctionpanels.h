#pragma once

#include <QWidget>

#include <array>
#include <map>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv {

class ReviewLogic;

// The review window's two correction panels over ReviewLogic: moving one of the four points
// with a click on the oscillogram ("Use correction", "Back", "Cancel correction"), and the
// typed systolic and diastolic pressures and heart rate. At most one of them is open.
class CorrectionPanels : public QWidget {
    Q_OBJECT
public:
    explicit CorrectionPanels(ReviewLogic& logic, QWidget* parent = nullptr);

    // The marker panel with no marker chosen (nothing for a record that cannot be corrected).
    void openCorrection();
    // The typed-values panel, its boxes filled as the logic says.
    void openManualInput();
    // Both panels closed; a marker edit in progress is put back.
    void closeAll();
    // A click on the oscillogram: the candidate of the chosen marker when the logic takes it.
    void pick(double seconds);

    // "useCorrection", "backCorrection", "cancelCorrection", "useManual", "backManual", "cancelManual".
    QPushButton* button(const QString& name) const;
    QWidget* correctionPanel() const { return m_correctionPanel; }
    QWidget* manualPanel() const { return m_manualPanel; }
    QRadioButton* markerChoice(int marker) const { return m_markerChoice.at(static_cast<std::size_t>(marker - 1)); }
    QLineEdit* markerBox(int marker) const { return m_markerBoxes.at(static_cast<std::size_t>(marker - 1)); }
    QLineEdit* manualBox(int i) const { return m_manualBoxes.at(static_cast<std::size_t>(i)); }

signals:
    // The record was written (corrected, cancelled): the window shows it again.
    void recordChanged();
    // The correction cursor moved (or the panel opened): the chart is redrawn.
    void cursorChanged();

private:
    QWidget* buildCorrectionPanel();
    QWidget* buildManualPanel();
    void refreshCorrection();
    QPushButton* addButton(const QString& name, const QString& caption, QWidget* parent);

    ReviewLogic& m_logic;
    QWidget* m_correctionPanel = nullptr;
    QWidget* m_manualPanel = nullptr;
    std::array<QRadioButton*, 4> m_markerChoice{};
    std::array<QLineEdit*, 4> m_markerBoxes{};
    std::array<QLineEdit*, 3> m_manualBoxes{};
    std::map<QString, QPushButton*> m_buttons;
};

}
