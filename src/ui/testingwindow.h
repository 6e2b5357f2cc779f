#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {

class LiveTrace;
class MeasureWindowLogic;
class TestingLogic;

// The testing-mode window `Ttestingform`, "Режим тестирования", opened modally from the
// measurement window with Ctrl+Shift+T: forwards to TestingLogic and shows what it reads.
class TestingWindow : public QDialog {
    Q_OBJECT
public:
    TestingWindow(MeasureWindowLogic& measure, LiveTrace* trace, QWidget* parent = nullptr);
    ~TestingWindow() override;

    TestingLogic& logic() { return *m_logic; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void toggleCycles(bool on);

    std::unique_ptr<TestingLogic> m_logic;
    QPushButton* m_begin;
    QPushButton* m_resetCounter;
    QLabel* m_pressure;
    QLabel* m_pressureWord;
    QLabel* m_signalWord;
    QLineEdit* m_point;
    QLineEdit* m_control;
    QLabel* m_timer;
    QLabel* m_result;
    QCheckBox* m_cycles;
    QComboBox* m_from;
    QComboBox* m_to;
    QComboBox* m_hold;
    QLineEdit* m_repetitions;
    QLabel* m_produced;
    QLabel* m_counter;
    QLabel* m_status;
};

} // namespace tv
