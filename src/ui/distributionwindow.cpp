/*
 * A dialog that compares one parameter's values against the normal distribution, with a settings
 * form and a results form on the left and a HistogramView on the right. DistributionWindowLogic,
 * built from the analysis's statistics, chooses the parameter, suggests the interval and performs
 * the calculation. The window keeps the last result and interval in m_last, m_lastFrom and
 * m_lastTill, and reuses them to redraw the histogram and to fill the protocol. choose resets
 * everything for a new parameter, calculate fills the results, and printProtocol recalculates
 * before building the report from the analysis, session and options.
 */
#include "ui/distributionwindow.h"

#include "analysis/parametertable.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "report/statisticsreport.h"
#include "screens/dataanalysislogic.h"
#include "screens/workstationsession.h"
#include "ui/questionwindow.h"
#include "ui/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

// The histogram on screen: the report's drawing routine in a widget.
class HistogramView : public QWidget {
public:
    // setResult stores its own copy of the result and calls update to schedule a repaint, so
    // paintEvent always draws the latest stored values.
    explicit HistogramView(QWidget* parent) : QWidget(parent) { setMinimumSize(420, 260); }
    void setResult(const DistributionResult& r, int parameter, bool navy)
    {
        m_result = r;
        m_parameter = parameter;
        m_navy = navy;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The rectangle is shrunk by one pixel on the right and bottom, so lines drawn on its
        // outer edges land on the widget's last pixel column and row.
        draw_distribution_histogram(p, QRectF(rect()).adjusted(0, 0, -1, -1), m_result, m_parameter, m_navy);
    }

private:
    DistributionResult m_result;
    int m_parameter = 0;
    bool m_navy = false;
};

DistributionWindow::DistributionWindow(TOptionData& options, WorkstationSession& session, DataAnalysisLogic& analysis,
                                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_logic(analysis.statistics()), m_opt(options),
      m_session(session), m_analysis(analysis)
{
    setWindowTitle(translate("Distribution"));
    setObjectName(QStringLiteral("distributionWindow"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;

    auto* settings = new QGroupBox(translate("Settings"), this);
    auto* form = new QFormLayout(settings);
    m_parameter = new QComboBox(settings);
    // One entry per parameter code in index order, so the combo's current index can be passed
    // directly to choose as the parameter number.
    for (int p = 0; p < kParameterCount; ++p) {
        const std::string_view c = Parameter(p).code;
        m_parameter->addItem(QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size())));
    }
    form->addRow(translate("Parameter"), m_parameter);
    m_classes = new QLineEdit(QStringLiteral("7"), settings);
    // The class count starts at 7. The validator accepts integers from -99 to 99, and
    // m_logic.calculate decides what it does with the value.
    m_classes->setValidator(new QIntValidator(-99, 99, m_classes));
    form->addRow(translate("Classes count"), m_classes);
    m_from = new QLineEdit(settings);
    m_till = new QLineEdit(settings);
    for (QLineEdit* e : {m_from, m_till}) {
        auto* v = new QDoubleValidator(e);
        // With the C locale, the validators accept '.' as the decimal separator whatever the
        // system locale is.
        v->setLocale(QLocale::c());
        e->setValidator(v);
    }
    auto* interval = new QHBoxLayout;
    interval->addWidget(new QLabel(translate("from"), settings));
    interval->addWidget(m_from);
    interval->addWidget(new QLabel(translate("till"), settings));
    interval->addWidget(m_till);
    form->addRow(translate("Interval"), interval);
    m_unit = new QLabel(settings);
    form->addRow(m_unit);
    m_navy = new QCheckBox(translate("histogram"), settings);
    form->addRow(m_navy);
    left->addWidget(settings);

    auto* results = new QGroupBox(translate("Results"), this);
    auto* rform = new QFormLayout(results);
    // The keys are the names used by choose, calculate and result() to find each label. The
    // captions are marked with TV_TR_NOOP and translated when the row is added.
    const std::array<std::pair<const char*, const char*>, 7> rows{{
        {"min", TV_TR_NOOP("Min")},
        {"max", TV_TR_NOOP("Max")},
        {"mean", TV_TR_NOOP("Mean")},
        {"skew", TV_TR_NOOP("Skew")},
        {"excess", TV_TR_NOOP("Excess (|E| limit <0.4)")},
        {"percent", TV_TR_NOOP("% in interval")},
        {"criteria", TV_TR_NOOP("Criteria (K limit <1.36)")},
    }};
    for (const auto& [name, caption] : rows) {
        auto* value = new QLabel(results);
        m_results.insert(QString::fromLatin1(name), value);
        rform->addRow(translate(caption), value);
    }
    // The verdict label has no caption and wraps its text. It is given room for at least two lines
    // plus 4 pixels.
    auto* verdict = new QLabel(results);
    verdict->setWordWrap(true);
    m_results.insert(QStringLiteral("verdict"), verdict);
    rform->addRow(verdict);
    left->addWidget(results);

    auto* buttons = new QHBoxLayout;
    m_calculate = new QPushButton(translate("Calculate"), this);
    m_protocol = new QPushButton(translate("Protocol"), this);
    auto* close = new QPushButton(translate("Close"), this);
    buttons->addWidget(m_calculate);
    buttons->addWidget(m_protocol);
    buttons->addWidget(close);
    left->addLayout(buttons);
    layout->addLayout(left);
    m_histogram = new HistogramView(this);
    layout->addWidget(m_histogram, 1);

    verdict->setMinimumHeight(verdict->fontMetrics().height() * 2 + 4);
    resize(940, 560);
    // addItem already made index 0 current before this connect, so no signal fired. The explicit
    // choose(0) at the end therefore does the initial setup.
    connect(m_parameter, &QComboBox::currentIndexChanged, this, &DistributionWindow::choose);
    connect(m_calculate, &QPushButton::clicked, this, &DistributionWindow::calculate);
    connect(m_protocol, &QPushButton::clicked, this, &DistributionWindow::printProtocol);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Toggling the histogram style redraws the stored last result without recalculating.
    connect(m_navy, &QCheckBox::toggled, this,
            [this](bool on) { m_histogram->setResult(m_last, m_logic.parameter(), on); });
    choose(0);
}

// Shows the parameter's min, max and mean at once and clears every calculated field. It refills
// the interval with the logic's suggested bounds, writes the recommended-unit hint and resets the
// histogram to an empty result, so no stale histogram remains from the previous parameter.
void DistributionWindow::choose(int parameter)
{
    m_logic.choose(parameter);
    m_results.value(QStringLiteral("min"))->setText(m_logic.minText());
    m_results.value(QStringLiteral("max"))->setText(m_logic.maxText());
    m_results.value(QStringLiteral("mean"))->setText(m_logic.meanText());
    for (const char* name : {"skew", "excess", "percent", "criteria", "verdict"})
        m_results.value(QString::fromLatin1(name))->clear();
    m_from->setText(m_logic.fromText());
    m_till->setText(m_logic.tillText());
    const std::string_view name = Parameter(parameter).name;
    m_unit->setText(translate("(recommended") + QLatin1Char(' ')
                    + translate(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))) + QStringLiteral(", ")
                    + m_logic.unitText() + QLatin1Char(' ') + translate("units") + QLatin1Char(')'));
    m_last = DistributionResult{};
    m_histogram->setResult(m_last, parameter, m_navy->isChecked());
    m_calculate->setEnabled(true);
    m_protocol->setEnabled(true);
}

bool DistributionWindow::calculate()
{
    const DistributionWindowLogic::Outcome o = m_logic.calculate(m_classes->text(), m_from->text(), m_till->text());
    // A non-empty message from the logic means failure. The message is shown, and the previously
    // shown results and m_last stay untouched.
    if (!o.message.isEmpty()) {
        show_message(translate(o.message), this);
        return false;
    }
    m_last = o.result;
    m_lastFrom = o.from;
    m_lastTill = o.till;
    // Skew, excess and the criterion are shown with two decimals; the percentage is shown with
    // QString::number's default formatting.
    m_results.value(QStringLiteral("skew"))->setText(QString::number(o.result.skew, 'f', 2));
    m_results.value(QStringLiteral("excess"))->setText(QString::number(o.result.excess, 'f', 2));
    m_results.value(QStringLiteral("percent"))->setText(QString::number(o.result.percentInInterval));
    m_results.value(QStringLiteral("criteria"))->setText(QString::number(o.result.kolmogorov, 'f', 2));
    m_results.value(QStringLiteral("verdict"))->setText(translate(DistributionWindowLogic::verdict(o.result)));
    m_histogram->setResult(o.result, m_logic.parameter(), m_navy->isChecked());
    return true;
}

void DistributionWindow::printProtocol()
{
    // Recalculating from the current fields first means the protocol matches what is typed. If the
    // calculation fails, its message has already been shown and nothing is printed.
    if (!calculate())
        return;
    const AnalysisReportInput in = analysis_report_input(m_analysis, m_session, m_opt);
    DistributionReportInput d;
    d.parameter = m_logic.parameter();
    d.result = m_last;
    d.from = m_lastFrom;
    d.till = m_lastTill;
    // Sigma comes from the result's deviation, and the age comes from the analysis's statistics
    // rather than from this dialog.
    d.sigma = m_last.deviation;
    d.age = m_analysis.statisticsMeanAge();
    d.navyBars = m_navy->isChecked();
    preview_report(distribution_report(in, d), this);
}

} // namespace tv
