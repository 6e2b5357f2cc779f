#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tv {

class SetupLogic;
class SetupWindow;
class SetupTrace;
class SerialPortStream;
struct TOptionData;
struct WorkstationSession;

// Shows the owner's set-up window, made on first use and kept (hidden) between uses.
SetupWindow* show_setup_window(QWidget* owner, const TOptionData& options, const WorkstationSession& session);

// The device set-up and calibration window `Ttstr`, "TAVRIN Setup": forwards the buttons
// and the fields to SetupLogic and shows what it reads. It keeps its own port.
class SetupWindow : public QWidget {
    Q_OBJECT
public:
    SetupWindow(const TOptionData& options, const WorkstationSession& session, QWidget* parent = nullptr);
    ~SetupWindow() override;

    SetupLogic& logic() { return *m_logic; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* field(QString* text, const QString& initial, int width = 0);
    void refresh();

    const TOptionData& m_options;
    std::unique_ptr<SerialPortStream> m_port;
    std::unique_ptr<SetupLogic> m_logic;
    SetupTrace* m_trace;
    QPushButton* m_start;
    QPushButton* m_zero;
    QPushButton* m_scale200;
    QPushButton* m_write;
    QPushButton* m_zero0C;
    QPushButton* m_scale0C;
    QPushButton* m_writeCompensation;
    QPushButton* m_cycles;
    QLabel* m_pressure;
    QLabel* m_pressureNow;
    QLabel* m_compensated;
    QLabel* m_adc;
    QLabel* m_rate;
    QLabel* m_counter;
    QLabel* m_cycleCount;
    QLabel* m_result;
    QLabel* m_readBack;
    QLabel* m_serial;
    QLabel* m_information;
    QList<std::pair<QLineEdit*, QString*>> m_fields;
};

} // namespace tv
