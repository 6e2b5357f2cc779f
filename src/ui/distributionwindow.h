#pragma once

#include "screens/distributionwindowlogic.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {

class DataAnalysisLogic;
class HistogramView;
struct TOptionData;
struct WorkstationSession;

// "Distribution": one parameter's values in classes against the normal distribution, with
// the results, the histogram and the distribution protocol.
class DistributionWindow : public QDialog {
    Q_OBJECT
public:
    DistributionWindow(TOptionData& options, WorkstationSession& session, DataAnalysisLogic& analysis,
                       QWidget* parent = nullptr);

    DistributionWindowLogic& logic() { return m_logic; }
    QComboBox* parameterBox() const { return m_parameter; }
    QLineEdit* classesBox() const { return m_classes; }
    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* tillBox() const { return m_till; }
    // "min", "max", "mean", "skew", "excess", "percent", "criteria", "verdict".
    QLabel* result(const QString& name) const { return m_results.value(name); }
    QPushButton* calculateButton() const { return m_calculate; }
    QPushButton* protocolButton() const { return m_protocol; }

    void choose(int parameter);
    // "Calculate": true when the results are shown; a failure shows its message.
    bool calculate();
    void printProtocol();

private:
    DistributionWindowLogic m_logic;
    TOptionData& m_opt;
    WorkstationSession& m_session;
    DataAnalysisLogic& m_analysis;
    QComboBox* m_parameter = nullptr;
    QLineEdit* m_classes = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_till = nullptr;
    QLabel* m_unit = nullptr;
    QCheckBox* m_navy = nullptr;
    QMap<QString, QLabel*> m_results;
    HistogramView* m_histogram = nullptr;
    QPushButton* m_calculate = nullptr;
    QPushButton* m_protocol = nullptr;
    DistributionResult m_last;
    double m_lastFrom = 0, m_lastTill = 0;
};

} // namespace tv
