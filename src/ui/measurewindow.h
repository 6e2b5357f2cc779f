#pragma once

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace tv {

class LiveTrace;
class MeasureWindowLogic;

// The measurement window `TAMeasure`, "TAVRIN Measurement": shows one live measurement and
// forwards the user's actions to MeasureWindowLogic, which holds every rule. It closes
// itself when the measurement has ended; the caller then reads the logic's result.
class MeasureWindow : public QDialog {
    Q_OBJECT
public:
    explicit MeasureWindow(MeasureWindowLogic& logic, QWidget* parent = nullptr);
    ~MeasureWindow() override;

    MeasureWindowLogic& logic() { return m_logic; }
    LiveTrace* trace() const { return m_trace; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* backButton() const { return m_back; }
    QString elapsedText() const;
    QString pressureText() const;
    // The highlight lines 1..5 as shown now (empty text where one is off in its blink).
    QString highlightShown(int number) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void refresh();
    void refreshHighlights();
    void onFinished();

    MeasureWindowLogic& m_logic;
    LiveTrace* m_trace;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_back;
    QPushButton* m_resetTimer;
    QPushButton* m_replay;
    QLineEdit* m_elapsed;
    QLabel* m_pressure;
    QLabel* m_firstByte;
    QLabel* m_v9;
    QLabel* m_statusMark;
    QLabel* m_noFiltering;
    QComboBox* m_stopPressure;
    QComboBox* m_conditions;
    QSlider* m_rate;
    QCheckBox* m_autoRegulation;
    QWidget* m_rateFields;
    QLabel* m_hzLabel;
    QLineEdit* m_hz;
    QLabel* m_speedLabel;
    QLineEdit* m_speed;
    QWidget* m_serviceBoxes;
    std::array<QLabel*, 5> m_highlights{};
    QTimer* m_second;
    QTimer* m_display;
    bool m_closing = false;
};

}
