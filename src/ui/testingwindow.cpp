/*
 * A modal testing dialog that owns a TestingLogic built from the measurement logic's session,
 * options, program folder and save callback. Buttons, check boxes and sliders are wired straight
 * to logic slots. The logic holds all state and emits changed, and refresh then copies every
 * displayed value back out of it, so the widgets only reflect that state. The auto-cycle check box
 * passes through toggleCycles, which can refuse and untick it. Unmodified W, S, A and D keys drive
 * the compressor and valve directly.
 */
#include "ui/testingwindow.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "screens/measurewindowlogic.h"
#include "screens/testinglogic.h"
#include "ui/livetrace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace tv {

namespace {

// Each value becomes its decimal text, and no item is selected, so currentIndex stays -1 until the
// user picks one. For example {100, 200} gives items "100" and "200", and picking "200" later
// yields index 1.
QComboBox* choices(const QList<int>& values, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (int v : values)
        box->addItem(QString::number(v));
    box->setCurrentIndex(-1);
    return box;
}

} // namespace

TestingWindow::TestingWindow(MeasureWindowLogic& measure, LiveTrace* trace, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(translate("Testing mode"));
    TestingLogic::Context context;
    context.dataFolder = measure.options().programFolder;
    context.saveSettings = measure.context().saveSettings;
    // The start callback captures the measurement logic by reference, so that object must outlive
    // the TestingLogic created below.
    context.pressStart = [&measure] { measure.start(); };
    // The logic exists before any widget is connected to it, so every connection made further down
    // has a live receiver.
    m_logic = std::make_unique<TestingLogic>(measure.session(), measure.options(), context);

    m_begin = new QPushButton(this);
    auto* back = new QPushButton(translate("Return"), this);
    back->setToolTip(translate("Leave the testing mode"));

    auto* values = new QGroupBox(translate("Pressure in the device"), this);
    auto* valueGrid = new QGridLayout(values);
    m_pressure = new QLabel(QStringLiteral("0"), values);
    QFont big = m_pressure->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    m_pressure->setFont(big);
    valueGrid->addWidget(m_pressure, 0, 0);
    valueGrid->addWidget(new QLabel(translate("mmHg"), values), 0, 1);
    valueGrid->addWidget(new QLabel(translate("PC"), values), 1, 0);
    m_pressureWord = new QLabel(values);
    valueGrid->addWidget(m_pressureWord, 1, 1);
    valueGrid->addWidget(new QLabel(translate("SC"), values), 2, 0);
    m_signalWord = new QLabel(values);
    valueGrid->addWidget(m_signalWord, 2, 1);
    auto* valuesOff = new QCheckBox(translate("Values off"), values);
    valuesOff->setToolTip(translate("Values display on/off at <Interval>"));
    // The box is ticked before its toggled signal is connected, so this starting state does not
    // reach setValuesOff. Only later toggles do.
    valuesOff->setChecked(true);
    valueGrid->addWidget(valuesOff, 3, 0, 1, 2);

    auto* manual = new QGroupBox(translate("Compressor and valve"), this);
    auto* manualGrid = new QGridLayout(manual);
    // The ampersand gives Alt+W. keyPressEvent adds the bare letter, and the other three buttons
    // work the same way.
    auto* pumpOn = new QPushButton(translate("Start &W"), manual);
    auto* pumpOff = new QPushButton(translate("Stop &S"), manual);
    auto* open = new QPushButton(translate("Open &A"), manual);
    auto* close = new QPushButton(translate("Close &D"), manual);
    manualGrid->addWidget(pumpOn, 0, 0);
    manualGrid->addWidget(pumpOff, 0, 1);
    manualGrid->addWidget(open, 1, 0);
    manualGrid->addWidget(close, 1, 1);

    auto* point = new QGroupBox(translate("Control point"), this);
    auto* pointGrid = new QGridLayout(point);
    m_point = new QLineEdit(point);
    auto* setPoint = new QPushButton(translate("Set point value"), point);
    auto* control = new QPushButton(translate("Check"), point);
    m_control = new QLineEdit(point);
    // Read-only, because refresh writes the logic's control result here after Check is pressed.
    m_control->setReadOnly(true);
    pointGrid->addWidget(m_point, 0, 0);
    pointGrid->addWidget(setPoint, 0, 1);
    pointGrid->addWidget(control, 1, 1);
    pointGrid->addWidget(m_control, 1, 0);

    auto* tests = new QGroupBox(translate("Tests"), this);
    auto* testGrid = new QGridLayout(tests);
    auto* fill = new QPushButton(translate("Fill to 300 mm"), tests);
    auto* leak = new QPushButton(translate("Tightness"), tests);
    leak->setToolTip(translate("Check the pneumatic system for leaks.\r\nBefore pressing, bring the pressure to about 200 mm \r\nby double-clicking the control point value"));
    testGrid->addWidget(fill, 0, 0);
    testGrid->addWidget(leak, 0, 1);
    testGrid->addWidget(new QLabel(translate("Timer:"), tests), 1, 0);
    m_timer = new QLabel(tests);
    testGrid->addWidget(m_timer, 1, 1);
    testGrid->addWidget(new QLabel(translate("Result:"), tests), 2, 0);
    m_result = new QLabel(tests);
    testGrid->addWidget(m_result, 2, 1);

    auto* cycles = new QGroupBox(translate("Automatic compression"), this);
    auto* cycleGrid = new QGridLayout(cycles);
    m_cycles = new QCheckBox(translate("Autocycles"), cycles);
    m_cycles->setToolTip(translate("Automatic compression mode:\r\nSwitch the compressor on,\r\ninflate to __ mm, release for __ seconds,\r\nstop releasing at __ mm,\r\nrepeat __ times"));
    // All three combos start with no selection, so their indices reach startCycles as -1 until the
    // user chooses.
    m_from = choices(TestingLogic::stopAtChoices(), cycles);
    m_to = choices(TestingLogic::inflateToChoices(), cycles);
    m_hold = choices(TestingLogic::holdChoices(), cycles);
    m_repetitions = new QLineEdit(cycles);
    cycleGrid->addWidget(m_cycles, 0, 0, 1, 2);
    cycleGrid->addWidget(new QLabel(translate("inflate to, mm"), cycles), 1, 0);
    cycleGrid->addWidget(m_to, 1, 1);
    cycleGrid->addWidget(new QLabel(translate("hold, s"), cycles), 2, 0);
    cycleGrid->addWidget(m_hold, 2, 1);
    cycleGrid->addWidget(new QLabel(translate("stop at, mm"), cycles), 3, 0);
    cycleGrid->addWidget(m_from, 3, 1);
    cycleGrid->addWidget(new QLabel(translate("repeat, times"), cycles), 4, 0);
    cycleGrid->addWidget(m_repetitions, 4, 1);
    cycleGrid->addWidget(new QLabel(translate("Done:"), cycles), 5, 0);
    m_produced = new QLabel(cycles);
    cycleGrid->addWidget(m_produced, 5, 1);
    cycleGrid->addWidget(new QLabel(translate("Counter:"), cycles), 6, 0);
    m_counter = new QLabel(cycles);
    cycleGrid->addWidget(m_counter, 6, 1);
    m_resetCounter = new QPushButton(translate("Reset"), cycles);
    cycleGrid->addWidget(m_resetCounter, 6, 2);

    auto* scale = new QSlider(Qt::Horizontal, this);
    // The gain is the slider value divided by 100, so this range covers 0.01 to 0.5, and the start
    // value of 4 gives 0.04.
    scale->setRange(1, 50);
    scale->setValue(4);
    auto* interval = new QSlider(Qt::Horizontal, this);
    interval->setRange(1, 500);
    // Set before the connection, so the starting 100 is not sent to setInterval. Only later moves
    // reach it.
    interval->setValue(100);
    auto* sliders = new QHBoxLayout;
    sliders->addWidget(new QLabel(translate("Scale"), this));
    sliders->addWidget(scale);
    sliders->addWidget(new QLabel(translate("Interval"), this));
    sliders->addWidget(interval);

    m_status = new QLabel(this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_begin);
    top->addStretch();
    top->addWidget(back);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(values);
    left->addWidget(manual);
    auto* middle = new QVBoxLayout;
    middle->addWidget(point);
    middle->addWidget(tests);
    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addWidget(cycles);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(columns);
    layout->addLayout(sliders);
    layout->addWidget(m_status);

    // Using the logic as the receiver ties each connection's lifetime to that object rather than
    // to the buttons.
    TestingLogic* l = m_logic.get();
    connect(m_begin, &QPushButton::clicked, l, &TestingLogic::begin);
    connect(back, &QPushButton::clicked, l, &TestingLogic::leave);
    connect(l, &TestingLogic::leaveRequested, this, [this, &measure] {
        // The dialog is accepted before the measurement logic is told to go back.
        accept();
        measure.back();
    });
    connect(pumpOn, &QPushButton::clicked, l, &TestingLogic::compressorOn);
    connect(pumpOff, &QPushButton::clicked, l, &TestingLogic::compressorOff);
    connect(open, &QPushButton::clicked, l, &TestingLogic::valveOpen);
    connect(close, &QPushButton::clicked, l, &TestingLogic::valveClose);
    // Both lambdas read the point field at click time, so the logic gets whatever is typed when
    // the button is pressed.
    connect(setPoint, &QPushButton::clicked, l, [this, l] { l->setPointValue(m_point->text()); });
    connect(control, &QPushButton::clicked, l, [this, l] { l->control(m_point->text()); });
    connect(fill, &QPushButton::clicked, l, &TestingLogic::fillTest);
    connect(leak, &QPushButton::clicked, l, &TestingLogic::leakTest);
    // Routed through the window rather than the logic, because starting needs the combo indices
    // and may have to untick the box.
    connect(m_cycles, &QCheckBox::toggled, this, &TestingWindow::toggleCycles);
    connect(m_resetCounter, &QPushButton::clicked, l, &TestingLogic::resetCounter);
    connect(valuesOff, &QCheckBox::toggled, l, &TestingLogic::setValuesOff);
    connect(interval, &QSlider::valueChanged, l, &TestingLogic::setInterval);
    if (trace) {
        // The slider got its value before any connection, so the starting gain is applied here by
        // hand: 4 gives 0.04.
        trace->setGain(scale->value() / 100.0);
        connect(scale, &QSlider::valueChanged, trace, [trace](int value) { trace->setGain(value / 100.0); });
    }
    // Connected before open, so any change that open reports already updates the widgets.
    connect(l, &TestingLogic::changed, this, &TestingWindow::refresh);
    l->open();
    // Copied once unconditionally. Later updates in refresh skip the field while it has focus.
    m_point->setText(l->pointField());
    refresh();
}

TestingWindow::~TestingWindow() = default;

void TestingWindow::toggleCycles(bool on)
{
    if (!on) {
        m_logic->stopCycles();
        return;
    }
    // The three combo indices and the raw repetitions text go to the logic unchanged. If the logic
    // rejects them, the box is unticked.
    if (!m_logic->startCycles(m_from->currentIndex(), m_to->currentIndex(), m_hold->currentIndex(),
                              m_repetitions->text())) {
        // Blocking signals keeps the untick from coming back here as toggled(false) and calling
        // stopCycles.
        const QSignalBlocker quiet(m_cycles);
        m_cycles->setChecked(false);
    }
}

void TestingWindow::refresh()
{
    const TestingLogic& l = *m_logic;
    m_begin->setText(l.startCaption());
    m_pressure->setText(QString::number(l.pressure()));
    m_pressureWord->setText(l.pressureWordText());
    m_signalWord->setText(l.signalWordText());
    // Leaves the field alone while the user is typing in it, and avoids resetting the text when it
    // already matches.
    if (!m_point->hasFocus() && m_point->text() != l.pointField())
        m_point->setText(l.pointField());
    m_control->setText(l.controlResult());
    m_timer->setText(QString::number(l.timerCount()));
    m_result->setText(l.resultText());
    m_produced->setText(l.producedText());
    m_counter->setText(QString::number(l.counterShown()));
    m_resetCounter->setEnabled(l.resetEnabled());
    m_status->setText(l.statusLine());
    // Keeps the box in step with the logic when cycles stop on their own. With signals blocked,
    // this sync calls neither startCycles nor stopCycles.
    if (m_cycles->isChecked() != l.cyclesRunning()) {
        const QSignalBlocker quiet(m_cycles);
        m_cycles->setChecked(l.cyclesRunning());
    }
}

void TestingWindow::keyPressEvent(QKeyEvent* event)
{
    // The manual controls answer their letters without Alt, as their captions promise.
    if (event->modifiers() == Qt::NoModifier) {
        // Only an exact NoModifier state matches, so Shift+W or Ctrl+W falls through to the
        // dialog.
        switch (event->key()) {
        case Qt::Key_W: m_logic->compressorOn(); return;
        case Qt::Key_S: m_logic->compressorOff(); return;
        case Qt::Key_A: m_logic->valveOpen(); return;
        case Qt::Key_D: m_logic->valveClose(); return;
        default: break;
        }
    }
    // Every other key, and any letter pressed with a modifier, gets QDialog's usual handling.
    QDialog::keyPressEvent(event);
}

} // namespace tv
