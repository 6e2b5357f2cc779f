/*
 * Modal dialog that shows and drives one live measurement whose state lives in a
 * MeasureWindowLogic. It builds its widgets and forwards each button, combo box, check box,
 * service key and rate-scale gesture to the logic. It redraws from the logic whenever that logic
 * signals a change, while samples go straight to the live trace. Two timers run while it is open:
 * a one-second tick into the logic and a 200 ms display of the stopwatch and pressure. It accepts
 * only through onFinished; an earlier close or Escape asks the logic to close the link first.
 */
#include "ui/measurewindow.h"

#include "core/translation.h"
#include "screens/measurewindowlogic.h"
#include "ui/captions.h"
#include "ui/livetrace.h"
#include "ui/testingwindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

namespace {

// The compression-rate scale: dragging or a click anywhere on it sets the rate where the
// pointer is (the rate is taken when the slider is released).
class RateScale : public QSlider {
public:
    explicit RateScale(QWidget* parent)
        : QSlider(Qt::Horizontal, parent)
    {
        // A 0..1000 range gives the thumb a fine grid; refresh maps the logic's fraction onto it,
        // so 0.25 puts it at 250.
        setRange(0, 1000);
        setObjectName(QStringLiteral("rateScale"));
    }
    // Called once per release with the pointer's x, clamped to 0..width, and the scale's width;
    // the logic works the rate out from these two numbers, not from the slider's value.
    std::function<void(double position, double width)> moved;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            // A left press jumps the thumb to the pointer instead of paging: on a 400 px wide
            // scale, x = 100 gives 250. Marking the slider down keeps refresh from moving the
            // thumb during the drag.
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), e->position().toPoint().x(), width()));
            setSliderDown(true);
            e->accept();
            return;
        }
        QSlider::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Moves are followed only after a press taken by this scale.
        if (isSliderDown())
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), e->position().toPoint().x(), width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release without our own press goes to QSlider, and `moved` is not called.
        if (!isSliderDown())
            return QSlider::mouseReleaseEvent(e);
        setSliderDown(false);
        if (moved)
            moved(std::clamp(e->position().x(), 0.0, static_cast<double>(width())), width());
    }
};

// The caption is translated here, so callers pass the untranslated text, marked with TV_TR_NOOP.
QPushButton* big_button(const char* caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(translate(caption), parent);
    b->setObjectName(name);
    b->setMinimumSize(110, 36);
    QFont f = b->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 1);
    b->setFont(f);
    return b;
}

QLineEdit* readonly_field(const QString& name, int width, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignRight);
    // Without focus these fields are skipped by Tab and cannot be edited.
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

}

// The logic is held by reference and must outlive the dialog, as it does in run_measurement; the
// trace and both timers are children of the dialog.
MeasureWindow::MeasureWindow(MeasureWindowLogic& logic, QWidget* parent)
    : QDialog(parent)
    , m_logic(logic)
    , m_trace(new LiveTrace(this))
    , m_second(new QTimer(this))
    , m_display(new QTimer(this))
{
    setObjectName(QStringLiteral("TAMeasure"));
    setWindowTitle(QStringLiteral("TAVRIN Measurement"));
    setModal(true);
    resize(860, 600);

    auto* root = new QVBoxLayout(this);

    // Top line: what the link said, and the pressure now.
    auto* top = new QHBoxLayout;
    m_firstByte = new QLabel(this);
    m_firstByte->setObjectName(QStringLiteral("firstByte"));
    m_firstByte->setToolTip(translate("First byte received from the device"));
    // These marks keep a fixed text; refresh only shows or hides them.
    m_v9 = new QLabel(QStringLiteral("v9"), this);
    m_v9->setObjectName(QStringLiteral("v9"));
    m_statusMark = new QLabel(QStringLiteral("*"), this);
    m_noFiltering = new QLabel(translate("No filtering"), this);
    m_noFiltering->setStyleSheet(QStringLiteral("color:#B00000"));
    top->addWidget(new QLabel(translate("Device:"), this));
    top->addWidget(m_firstByte);
    top->addWidget(m_v9);
    top->addWidget(m_statusMark);
    top->addWidget(m_noFiltering);
    top->addStretch();
    top->addWidget(new QLabel(translate("Pressure, mmHg:"), this));
    m_pressure = new QLabel(QStringLiteral("0"), this);
    m_pressure->setObjectName(QStringLiteral("pressure"));
    m_pressure->setMinimumWidth(70);
    m_pressure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = m_pressure->font();
    big.setPointSize(big.pointSize() + 10);
    big.setBold(true);
    m_pressure->setFont(big);
    top->addWidget(m_pressure);
    top->addSpacing(16);
    top->addWidget(new QLabel(translate("Time, s:"), this));
    m_elapsed = readonly_field(QStringLiteral("timeredit"), 70, this);
    m_elapsed->setFont(big);
    top->addWidget(m_elapsed);
    m_resetTimer = new QPushButton(translate("Reset timer"), this);
    m_resetTimer->setObjectName(QStringLiteral("SpeedButton2"));
    top->addWidget(m_resetTimer);
    root->addLayout(top);

    root->addWidget(m_trace, 1);

    // The advisory highlights of the previous measurement.
    auto* advice = new QVBoxLayout;
    advice->setSpacing(0);
    // The five labels are numbered 1..5 in their object names, matching highlightText(i + 1) and
    // highlightShown(number).
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("highlight%1").arg(i + 1));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        advice->addWidget(l);
        m_highlights[static_cast<std::size_t>(i)] = l;
    }
    root->addLayout(advice);

    // Settings of this measurement.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(translate("Stop pressure, mmHg:"), this), 0, 0);
    m_stopPressure = new QComboBox(this);
    m_stopPressure->setObjectName(QStringLiteral("emaxpress"));
    m_stopPressure->addItems(m_logic.stopPressureList());
    grid->addWidget(m_stopPressure, 0, 1);
    grid->addWidget(new QLabel(translate("Conditions:"), this), 0, 2);
    m_conditions = new QComboBox(this);
    m_conditions->setObjectName(QStringLiteral("econd"));
    m_conditions->setEditable(true);
    // Typed text is not inserted by the combo box itself; new entries are added only by Enter in
    // eventFilter.
    m_conditions->setInsertPolicy(QComboBox::NoInsert);
    m_conditions->setMinimumWidth(220);
    m_conditions->addItems(m_logic.conditionsList());
    // The text is set before editTextChanged is connected, so the logic's own conditions are not
    // sent back to it.
    m_conditions->setEditText(m_logic.conditions());
    m_conditions->setEnabled(m_logic.conditionsEditable());
    // Filters on the edit line and the popup list let eventFilter catch Enter and Delete there.
    m_conditions->lineEdit()->installEventFilter(this);
    m_conditions->view()->installEventFilter(this);
    grid->addWidget(m_conditions, 0, 3, 1, 2);

    grid->addWidget(new QLabel(translate("Compression rate:"), this), 1, 0);
    m_rateFields = new QWidget(this);
    auto* rateRow = new QHBoxLayout(m_rateFields);
    rateRow->setContentsMargins(0, 0, 0, 0);
    rateRow->addWidget(new QLabel(translate("slower"), m_rateFields));
    auto* scale = new RateScale(m_rateFields);
    scale->setObjectName(QStringLiteral("Image4"));
    m_rate = scale;
    rateRow->addWidget(m_rate, 1);
    rateRow->addWidget(new QLabel(translate("faster"), m_rateFields));
    grid->addWidget(m_rateFields, 1, 1, 1, 3);
    m_autoRegulation = new QCheckBox(translate("automatic regulation"), this);
    m_autoRegulation->setObjectName(QStringLiteral("cba"));
    grid->addWidget(m_autoRegulation, 1, 4);

    m_hzLabel = new QLabel(QStringLiteral("Hz"), this);
    m_hz = readonly_field(QStringLiteral("hz"), 60, this);
    m_speedLabel = new QLabel(QStringLiteral("Mm/s"), this);
    m_speed = readonly_field(QStringLiteral("speed"), 60, this);
    m_serviceBoxes = new QWidget(this);
    auto* service = new QHBoxLayout(m_serviceBoxes);
    service->setContentsMargins(0, 0, 0, 0);
    m_replay = new QPushButton(QStringLiteral("..."), m_serviceBoxes);
    m_replay->setToolTip(translate("Replay a recorded signal file"));
    m_replay->setEnabled(false);
    service->addWidget(m_replay);
    for (const char* box : {"rec", "div", "v2"}) {
        auto* c = new QCheckBox(QString::fromLatin1(box), m_serviceBoxes);
        c->setEnabled(false);
        service->addWidget(c);
    }
    auto* fields = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_hzLabel), static_cast<QWidget*>(m_hz),
                       static_cast<QWidget*>(m_speedLabel), static_cast<QWidget*>(m_speed), m_serviceBoxes})
        fields->addWidget(w);
    fields->addStretch();
    grid->addLayout(fields, 2, 0, 1, 5);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    m_start = big_button(TV_TR_NOOP("Start"), QStringLiteral("btstart"), this);
    m_stop = big_button(TV_TR_NOOP("Stop"), QStringLiteral("btstop"), this);
    m_back = big_button(TV_TR_NOOP("Back"), QStringLiteral("btcancel"), this);
    // Start is the default button, which is why Enter in the conditions field has to be swallowed.
    m_start->setDefault(true);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_back);
    root->addLayout(buttons);

    translate_captions(this);
    setWindowTitle(translate("TAVRIN Measurement"));

    connect(m_start, &QPushButton::clicked, this, [this] {
        // The trace is cleared before the logic starts, so a new run never draws over the previous
        // one.
        m_trace->clear();
        m_logic.start();
    });
    connect(m_stop, &QPushButton::clicked, &m_logic, &MeasureWindowLogic::stop);
    connect(m_back, &QPushButton::clicked, &m_logic, &MeasureWindowLogic::back);
    connect(m_resetTimer, &QPushButton::clicked, &m_logic, &MeasureWindowLogic::resetTimer);
    // activated fires only on the user's choice, so refresh's setCurrentIndex does not echo back
    // into the logic.
    connect(m_stopPressure, &QComboBox::activated, &m_logic, &MeasureWindowLogic::chooseStopPressure);
    connect(m_conditions, &QComboBox::editTextChanged, &m_logic, &MeasureWindowLogic::setConditionsText);
    // This is connected before setChecked below, so a checked initial value is also sent to the
    // logic through toggled.
    connect(m_autoRegulation, &QCheckBox::toggled, &m_logic, &MeasureWindowLogic::setAutoRegulation);
    scale->moved = [this](double position, double width) { m_logic.moveRate(position, width); };
    connect(&m_logic, &MeasureWindowLogic::sample, m_trace, &LiveTrace::addSample);
    connect(&m_logic, &MeasureWindowLogic::changed, this, &MeasureWindow::refresh);
    connect(&m_logic, &MeasureWindowLogic::finished, this, &MeasureWindow::onFinished);
    connect(&m_logic, &MeasureWindowLogic::testingRequested, this, [this] {
        // The testing window runs modally over this one, on the same logic and trace.
        TestingWindow testing(m_logic, m_trace, this);
        testing.exec();
    });
    m_second->setInterval(1000);
    // The logic's tick runs once a second for as long as the dialog is open, until onFinished
    // stops it.
    connect(m_second, &QTimer::timeout, &m_logic, &MeasureWindowLogic::tick);
    m_second->start();
    // The stopwatch and the pressure figure are shown five times a second; the trace follows
    // every sample.
    m_display->setInterval(200);
    connect(m_display, &QTimer::timeout, this, [this] {
        m_elapsed->setText(m_logic.elapsedText());
        // The pressure figure changes only while running; afterwards the last value stays on
        // screen.
        if (m_logic.isRunning())
            m_pressure->setText(QString::number(m_logic.pressure()));
    });
    m_display->start();

    m_autoRegulation->setChecked(m_logic.autoRegulation());
    refresh();
}

MeasureWindow::~MeasureWindow() = default;

void MeasureWindow::refresh()
{
    // Everything here is pulled from the logic, so it can run at any time; it runs on each change
    // signal and once at construction.
    m_start->setEnabled(m_logic.startEnabled());
    m_stop->setEnabled(m_logic.stopEnabled());
    m_back->setEnabled(m_logic.backEnabled());
    // A negative first byte means nothing has been received yet and is shown as "-".
    m_firstByte->setText(m_logic.firstByte() < 0 ? QStringLiteral("-") : QString::number(m_logic.firstByte()));
    m_v9->setVisible(m_logic.v9Mark());
    m_statusMark->setVisible(m_logic.statusMark());
    m_noFiltering->setVisible(m_logic.noFiltering());
    m_stopPressure->setCurrentIndex(m_logic.stopPressureIndex());
    // The stop pressure can be chosen only before the run starts.
    m_stopPressure->setEnabled(!m_logic.isRunning() && !m_logic.isFinished());
    // While the user holds the thumb, it is not pulled back to the logic's value.
    if (!m_rate->isSliderDown())
        m_rate->setValue(static_cast<int>(m_logic.sliderFraction() * m_rate->maximum()));
    // The rate control is taken once the device is ready; before that it shows where it stands.
    m_rateFields->setEnabled(m_logic.stopEnabled() || m_logic.isRunning());
    m_hzLabel->setVisible(m_logic.sampleRateShown());
    m_hz->setVisible(m_logic.sampleRateShown());
    m_hz->setText(QString::number(m_logic.sampleRate()));
    m_speedLabel->setVisible(m_logic.speedShown());
    m_speed->setVisible(m_logic.speedShown());
    m_speed->setText(QString::number(m_logic.compressionSpeed(), 'f', 1));
    m_serviceBoxes->setVisible(m_logic.replayControlsShown());
    m_trace->setPressureBarShown(m_logic.pressureBarShown());
    m_trace->setGain(m_logic.gain());
    m_elapsed->setText(m_logic.elapsedText());
    refreshHighlights();
}

void MeasureWindow::refreshHighlights()
{
    const auto lit = m_logic.highlightsLit();
    const auto shown = m_logic.highlightsShown();
    for (int i = 0; i < 5; ++i) {
        QLabel* l = m_highlights[static_cast<std::size_t>(i)];
        const auto k = static_cast<std::size_t>(i);
        l->setVisible(lit[k]);
        l->setText(MeasureWindowLogic::highlightText(i + 1));
        // A blinking line keeps its place and only its colour goes.
        l->setStyleSheet(shown[k] ? QStringLiteral("color:#C00000") : QStringLiteral("color:transparent"));
    }
}

QString MeasureWindow::elapsedText() const
{
    return m_elapsed->text();
}

QString MeasureWindow::pressureText() const
{
    return m_pressure->text();
}

QString MeasureWindow::highlightShown(int number) const
{
    // Numbers outside 1..5 give an empty string, as does a lit line in the off phase of its
    // blinking.
    if (number < 1 || number > 5)
        return {};
    const auto k = static_cast<std::size_t>(number - 1);
    return m_logic.highlightsShown()[k] ? m_highlights[k]->text() : QString();
}

void MeasureWindow::keyPressEvent(QKeyEvent* event)
{
    // Only Control, Shift and Alt are compared, so other modifiers such as the keypad flag do not
    // matter; exactly Ctrl+Shift is needed, and Ctrl+Shift+Alt does not match.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        using Key = MeasureWindowLogic::ServiceKey;
        const struct {
            int key;
            Key service;
        } keys[] = {{Qt::Key_X, Key::X}, {Qt::Key_Z, Key::Z}, {Qt::Key_C, Key::C}, {Qt::Key_T, Key::T},
                    {Qt::Key_F, Key::F}, {Qt::Key_V, Key::V}, {Qt::Key_I, Key::I}};
        for (const auto& k : keys) {
            if (event->key() == k.key) {
                m_logic.serviceKey(k.service);
                return;
            }
        }
    }
    // Every other key goes to QDialog, which turns Escape into reject().
    QDialog::keyPressEvent(event);
}

bool MeasureWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_conditions->lineEdit() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            m_logic.enterConditions();
            // The trimmed conditions are added to the list only when they are not empty and not
            // already there as an exact match.
            if (m_conditions->findText(m_logic.conditions().trimmed()) < 0 && !m_logic.conditions().trimmed().isEmpty())
                m_conditions->addItem(m_logic.conditions().trimmed());
            return true;   // Enter here must not press Start
        }
        if (watched == m_conditions->view() && key->key() == Qt::Key_Delete) {
            // With no current item the row is -1: the logic still gets -1, but nothing is removed
            // from the combo box.
            const int row = m_conditions->view()->currentIndex().row();
            m_logic.deleteCondition(row);
            if (row >= 0)
                m_conditions->removeItem(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MeasureWindow::onFinished()
{
    // The timers stop first so nothing updates after the end, and the final stopwatch text is
    // written once more before accepting.
    m_second->stop();
    m_display->stop();
    m_elapsed->setText(m_logic.elapsedText());
    // Setting m_closing lets any later closeEvent or reject through, instead of asking the logic
    // to close again.
    m_closing = true;
    accept();
}

void MeasureWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing || m_logic.isFinished()) {
        event->accept();
        return;
    }
    // The window closes once the link is closed: as Back before a sample, Stop after.
    event->ignore();
    // The logic's close() is expected to end with its finished signal, which leads to onFinished
    // and accept().
    m_logic.close();
}

void MeasureWindow::reject()
{
    // Escape and the title-bar close end the measurement first.
    if (m_closing || m_logic.isFinished()) {
        QDialog::reject();
        return;
    }
    // Without calling QDialog::reject the dialog stays open until the logic reports finished.
    m_logic.close();
}

}
