/*
 * Builds the device set-up window and hands every button, field and key to a SetupLogic that the
 * window owns; the window itself only lays out widgets and mirrors the logic's state. The logic
 * reaches the device through a serial port that the window creates whenever the logic's context
 * asks for one, and it reads the session's last live scale through another callback. Text fields
 * are bound to strings inside the logic's Fields: they are written on each edit and read back in
 * refresh, which runs whenever the logic emits changed. SetupTrace draws the logic's recorded
 * readings under the panels, and show_setup_window reuses one window per owner.
 */
#include "ui/setupwindow.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "device/portmap.h"
#include "device/porttype.h"
#include "device/serialportstream.h"
#include "screens/setuplogic.h"
#include "screens/workstationsession.h"
#include "ui/questionwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace tv {

// The paint box: pressure in red and oscillation in blue, one column per reading, started
// again at the left edge when the right one is reached.
class SetupTrace : public QWidget {
public:
    // Keeps only a reference to the logic and reads its trace on each paint. Auto-fill paints the
    // white background, so paintEvent draws only the grid and the lines.
    explicit SetupTrace(const SetupLogic& logic, QWidget* parent)
        : QWidget(parent)
        , m_logic(logic)
    {
        setMinimumHeight(220);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    // Pressure maps 0..320 mm Hg onto the full height, with 0 at the bottom. For a height of 221,
    // y = 220 - p*220/320, so 160 mm Hg lands at y 110 and the 50 mm grid line at y 186.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int h = height();
        const int mid = h / 2;
        painter.setPen(QColor(220, 220, 220));
        for (int mm = 50; mm <= 300; mm += 50) {
            const int y = h - 1 - mm * (h - 1) / 320;
            painter.drawLine(0, y, width(), y);
            painter.drawText(2, y - 2, QString::number(mm));
        }
        const auto& trace = m_logic.trace();
        QPoint lastP;
        QPoint lastO;
        // One pixel column per reading, and readings beyond the widget's width are not drawn.
        // refresh passes the current width to the logic through setTraceWidth.
        for (int x = 0; x < static_cast<int>(trace.size()) && x < width(); ++x) {
            // Pressure is clamped to 0..320 before scaling, so out-of-range readings stay inside
            // the box.
            const QPoint p(x, h - 1 - std::clamp(trace[x].pressure, 0, 320) * (h - 1) / 320);
            // Oscillation is drawn around the vertical middle, upward for positive values, and
            // clamped to the widget's rows. With a height of 221, mid is 110, so an oscillation of
            // 30 gives y 80.
            const QPoint o(x, std::clamp(mid - trace[x].oscillation, 0, h - 1));
            // Each reading is joined to the one before it, so the first column only sets the
            // starting points.
            if (x > 0) {
                painter.setPen(Qt::red);
                painter.drawLine(lastP, p);
                painter.setPen(Qt::blue);
                painter.drawLine(lastO, o);
            }
            lastP = p;
            lastO = o;
        }
    }

private:
    const SetupLogic& m_logic;
};

namespace {

// Reading labels are drawn at three times the default point size, right-aligned, with a minimum
// width so that changing digits don't shift the layout. They start at the same dash that refresh
// shows when values are hidden.
QLabel* big_label(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("—"), parent);
    QFont f = label->font();
    f.setPointSize(f.pointSize() * 3);
    f.setBold(true);
    label->setFont(f);
    label->setMinimumWidth(140);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Makes a button with the translated caption; an & in captions such as "W&rite calibration" marks
// Qt's mnemonic letter.
QPushButton* push(const char* text, QWidget* parent)
{
    return new QPushButton(translate(text), parent);
}

} // namespace

SetupWindow::SetupWindow(const TOptionData& options, const WorkstationSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_options(options)
{
    setWindowTitle(QStringLiteral("TAVRIN Setup"));
    // The context gets the device type as it is now. The port callback reads m_options again on
    // each call, so a port opened later follows the settings at that time.
    SetupLogic::Context context;
    context.devtype = options.devtype;
    context.port = [this] {
        // Port and speed as the settings say now; type 0 keeps the speed the port had.
        const int baud = m_options.devtype == 0 ? 57600 : port_type(m_options.devtype).baud;
        // Each call makes a new port and replaces the previous one, which the unique_ptr destroys.
        // The logic receives a raw pointer, while the window keeps ownership.
        m_port = std::make_unique<SerialPortStream>(PortMap::resolve(m_options.Port, m_options.PortPath), baud);
        return m_port.get();
    };
    // The session is captured by reference, so the logic sees liveScale as it is at the moment it
    // asks.
    context.lastLiveScale = [&session] { return session.liveScale; };
    m_logic = std::make_unique<SetupLogic>(context);
    // The trace is created after the logic because it binds to the logic by reference.
    m_trace = new SetupTrace(*m_logic, this);

    // Connection and the device's switches.
    auto* device = new QGroupBox(translate("Device"), this);
    auto* deviceGrid = new QGridLayout(device);
    m_start = push("Start", device);
    deviceGrid->addWidget(m_start, 0, 0, 1, 3);
    auto* unprotect = push("Unprotect", device);
    auto* protect = push("Protect", device);
    deviceGrid->addWidget(unprotect, 1, 0);
    deviceGrid->addWidget(protect, 1, 1);
    deviceGrid->addWidget(new QLabel(QStringLiteral("ADC"), device), 2, 0);
    auto* adcOn = push("On", device);
    auto* adcOff = push("Off", device);
    deviceGrid->addWidget(adcOn, 2, 1);
    deviceGrid->addWidget(adcOff, 2, 2);
    deviceGrid->addWidget(new QLabel(QStringLiteral("WD"), device), 3, 0);
    auto* wdOn = push("On", device);
    auto* wdOff = push("Off", device);
    auto* wdFeed = push("Feed", device);
    deviceGrid->addWidget(wdOn, 3, 1);
    deviceGrid->addWidget(wdOff, 3, 2);
    deviceGrid->addWidget(wdFeed, 4, 1);
    deviceGrid->addWidget(new QLabel(translate("Gain"), device), 5, 0);
    auto* gain = new QComboBox(device);
    // The gain choices are the powers of two from 1 to 128, eight entries. setGain later receives
    // the entry's index, not its value, so choosing 16 passes 4.
    for (int g = 1; g <= 128; g *= 2)
        gain->addItem(QString::number(g));
    // No entry is selected at start. The placeholder shows 16 while currentIndex stays -1, and -1
    // is what Set sends until the user picks an entry.
    gain->setCurrentIndex(-1);
    gain->setPlaceholderText(QStringLiteral("16"));
    auto* setGain = push("Set", device);
    deviceGrid->addWidget(gain, 5, 1);
    deviceGrid->addWidget(setGain, 5, 2);

    // Calibration.
    SetupLogic::Fields& f = m_logic->fields();
    auto* calibration = new QGroupBox(translate("Calibration"), this);
    auto* calGrid = new QGridLayout(calibration);
    m_zero = new QPushButton(QStringLiteral("0"), calibration);
    m_scale200 = new QPushButton(QStringLiteral("200"), calibration);
    calGrid->addWidget(m_zero, 0, 0);
    calGrid->addWidget(new QLabel(QStringLiteral("B"), calibration), 0, 1);
    // Each field() call binds an edit to a string in the logic's Fields and seeds the edit with
    // that string's current value.
    calGrid->addWidget(field(&f.zeroOffset, f.zeroOffset), 0, 2);
    calGrid->addWidget(m_scale200, 1, 0);
    calGrid->addWidget(new QLabel(QStringLiteral("Kx100"), calibration), 1, 1);
    calGrid->addWidget(field(&f.scale100, f.scale100), 1, 2);
    auto* setAmplification = push("Set amplification coefficient", calibration);
    calGrid->addWidget(setAmplification, 2, 0);
    calGrid->addWidget(new QLabel(translate("30..200"), calibration), 2, 1);
    calGrid->addWidget(field(&f.amplification, f.amplification), 2, 2);
    auto* polarity = push("Sensor polarity", calibration);
    calGrid->addWidget(polarity, 3, 0);
    calGrid->addWidget(new QLabel(translate("Serial number"), calibration), 4, 0);
    calGrid->addWidget(field(&f.serial, f.serial), 4, 1, 1, 2);
    calGrid->addWidget(new QLabel(translate("Information text"), calibration), 5, 0);
    calGrid->addWidget(field(&f.information, f.information), 5, 1, 1, 2);
    auto* rawSend = new QPushButton(QStringLiteral("->"), calibration);
    calGrid->addWidget(rawSend, 5, 3);
    calGrid->addWidget(field(&f.text36, f.text36), 6, 0, 1, 3);
    auto* compose = new QPushButton(QStringLiteral("*"), calibration);
    calGrid->addWidget(compose, 6, 3);
    auto* percents = new QHBoxLayout;
    percents->addWidget(new QLabel(translate("Zero"), calibration));
    percents->addWidget(field(&f.zeroPercent, f.zeroPercent, 40));
    percents->addWidget(new QLabel(translate("Min"), calibration));
    percents->addWidget(field(&f.minPercent, f.minPercent, 40));
    percents->addWidget(new QLabel(translate("Max"), calibration));
    percents->addWidget(field(&f.maxPercent, f.maxPercent, 40));
    calGrid->addLayout(percents, 7, 0, 1, 3);
    auto* checksum = new QCheckBox(QStringLiteral("2013"), calibration);
    checksum->setChecked(f.checksum2013);
    m_write = push("W&rite calibration", calibration);
    calGrid->addWidget(checksum, 8, 0);
    calGrid->addWidget(m_write, 8, 1, 1, 2);
    m_readBack = new QLabel(calibration);
    m_readBack->setWordWrap(true);
    calGrid->addWidget(m_readBack, 9, 0, 1, 4);

    // Temperature compensation.
    auto* compensation = new QGroupBox(translate("Compensation"), this);
    auto* compGrid = new QGridLayout(compensation);
    m_zero0C = push("0mm at 0C", compensation);
    m_scale0C = push("200mm at 0C", compensation);
    m_writeCompensation = push("Write compensation data", compensation);
    compGrid->addWidget(m_zero0C, 0, 0);
    compGrid->addWidget(new QLabel(QStringLiteral("B"), compensation), 0, 1);
    // The compensation edits start empty; the refresh at the end of the constructor copies the
    // bound strings into them.
    compGrid->addWidget(field(&f.compensation[0], {}), 0, 2);
    compGrid->addWidget(m_scale0C, 1, 0);
    compGrid->addWidget(new QLabel(QStringLiteral("Kx100"), compensation), 1, 1);
    compGrid->addWidget(field(&f.compensation[1], {}), 1, 2);
    compGrid->addWidget(new QLabel(QStringLiteral("B"), compensation), 2, 1);
    compGrid->addWidget(field(&f.compensation[2], {}), 2, 2);
    compGrid->addWidget(new QLabel(QStringLiteral("K"), compensation), 3, 1);
    compGrid->addWidget(field(&f.compensation[3], {}), 3, 2);
    compGrid->addWidget(m_writeCompensation, 4, 0, 1, 3);

    // Pressure and readings.
    auto* values = new QGroupBox(translate("Readings"), this);
    auto* valueGrid = new QGridLayout(values);
    valueGrid->addWidget(new QLabel(translate("Pressure\r\nby device"), values), 0, 0);
    m_pressure = big_label(values);
    valueGrid->addWidget(m_pressure, 0, 1);
    m_pressureNow = big_label(values);
    valueGrid->addWidget(m_pressureNow, 0, 2);
    m_compensated = new QLabel(values);
    valueGrid->addWidget(m_compensated, 1, 1);
    valueGrid->addWidget(new QLabel(QStringLiteral("ADC"), values), 2, 0);
    m_adc = new QLabel(values);
    valueGrid->addWidget(m_adc, 2, 1);
    valueGrid->addWidget(new QLabel(translate("Frequency"), values), 3, 0);
    m_rate = new QLabel(values);
    valueGrid->addWidget(m_rate, 3, 1);
    valueGrid->addWidget(new QLabel(translate("Counter"), values), 4, 0);
    m_counter = new QLabel(values);
    valueGrid->addWidget(m_counter, 4, 1);
    auto* reset = push("Reset", values);
    valueGrid->addWidget(reset, 4, 2);

    // Compressor and valve.
    auto* pneumo = new QGroupBox(translate("Compressor and valve"), this);
    auto* pneumoGrid = new QGridLayout(pneumo);
    auto* pumpOn = push("On (&W)", pneumo);
    auto* pumpOff = push("Off (&S)", pneumo);
    auto* open = push("Open (&A)", pneumo);
    auto* close = push("Close (&D)", pneumo);
    pneumoGrid->addWidget(pumpOn, 0, 0);
    pneumoGrid->addWidget(pumpOff, 0, 1);
    pneumoGrid->addWidget(open, 1, 0);
    pneumoGrid->addWidget(close, 1, 1);
    // The speed slider runs 0..255 and starts at 60; the logic receives the mirrored value (see
    // the connection below).
    auto* speed = new QSlider(Qt::Horizontal, pneumo);
    speed->setRange(0, 255);
    speed->setValue(60);
    pneumoGrid->addWidget(new QLabel(translate("Speed"), pneumo), 2, 0);
    pneumoGrid->addWidget(speed, 2, 1);
    auto* manual = push("Manual pump (hold &N to pump continuosly)", pneumo);
    pneumoGrid->addWidget(manual, 3, 0, 1, 2);

    // Automatic cycles.
    auto* cycles = new QGroupBox(translate("Autocycles:"), this);
    auto* cycleGrid = new QGridLayout(cycles);
    cycleGrid->addWidget(new QLabel(translate("cycles to do"), cycles), 0, 0);
    cycleGrid->addWidget(field(&f.cyclesToDo, f.cyclesToDo, 60), 0, 1);
    cycleGrid->addWidget(new QLabel(QStringLiteral("MIN"), cycles), 1, 0);
    cycleGrid->addWidget(field(&f.cycleMin, f.cycleMin, 60), 1, 1);
    cycleGrid->addWidget(new QLabel(QStringLiteral("MAX"), cycles), 2, 0);
    cycleGrid->addWidget(field(&f.cycleMax, f.cycleMax, 60), 2, 1);
    cycleGrid->addWidget(new QLabel(translate("mm"), cycles), 2, 2);
    m_cycles = push("Start", cycles);
    cycleGrid->addWidget(m_cycles, 3, 0);
    m_cycleCount = new QLabel(cycles);
    cycleGrid->addWidget(m_cycleCount, 3, 1);

    // Checks.
    auto* checks = new QGroupBox(translate("Checks"), this);
    auto* checkGrid = new QGridLayout(checks);
    auto* fill = push("300 mm Hg", checks);
    auto* leak = new QPushButton(QStringLiteral("Pneumo"), checks);
    auto* kx = new QPushButton(QStringLiteral("Kx"), checks);
    checkGrid->addWidget(fill, 0, 0);
    checkGrid->addWidget(leak, 0, 1);
    checkGrid->addWidget(kx, 0, 2);
    checkGrid->addWidget(new QLabel(translate("Result:"), checks), 1, 0);
    m_result = new QLabel(checks);
    checkGrid->addWidget(m_result, 1, 1, 1, 2);

    // Three columns sit over the trace. Device and compensation are on the left, calibration is in
    // the middle and takes the spare width, and readings, pump, cycles and checks are on the
    // right; the trace takes the spare height.
    auto* left = new QVBoxLayout;
    left->addWidget(device);
    left->addWidget(compensation);
    left->addStretch();
    auto* middle = new QVBoxLayout;
    middle->addWidget(calibration);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(values);
    right->addWidget(pneumo);
    right->addWidget(cycles);
    right->addWidget(checks);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(middle, 1);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(m_trace, 1);

    // Most controls connect straight to a SetupLogic slot with the logic as context object, so
    // these connections end when the logic is destroyed.
    SetupLogic* l = m_logic.get();
    connect(m_start, &QPushButton::clicked, l, &SetupLogic::start);
    connect(unprotect, &QPushButton::clicked, l, &SetupLogic::unprotect);
    connect(protect, &QPushButton::clicked, l, &SetupLogic::protect);
    connect(adcOn, &QPushButton::clicked, l, &SetupLogic::streamOn);
    connect(adcOff, &QPushButton::clicked, l, &SetupLogic::streamOff);
    connect(wdOn, &QPushButton::clicked, l, [l] { l->watchdog(true); });
    connect(wdOff, &QPushButton::clicked, l, [l] { l->watchdog(false); });
    connect(wdFeed, &QPushButton::clicked, l, &SetupLogic::feedWatchdog);
    // The gain index is read when Set is clicked, not when the combo changes.
    connect(setGain, &QPushButton::clicked, l, [l, gain] { l->setGain(gain->currentIndex()); });
    connect(m_zero, &QPushButton::clicked, l, &SetupLogic::setZero);
    connect(m_scale200, &QPushButton::clicked, l, &SetupLogic::setScale200);
    connect(setAmplification, &QPushButton::clicked, l, &SetupLogic::setAmplification);
    // The polarity menu is built and run modally on each click, placed just under the button.
    // Dismissing it returns null, and nothing is sent.
    connect(polarity, &QPushButton::clicked, this, [this, polarity] {
        QMenu menu(this);
        menu.setTitle(translate("Sensor polarity. After selecting wait 10 s"));
        menu.addSection(menu.title());
        QAction* plus = menu.addAction(QStringLiteral("+"));
        QAction* minus = menu.addAction(QStringLiteral("-"));
        QAction* chosen = menu.exec(polarity->mapToGlobal(QPoint(0, polarity->height())));
        if (chosen)
            m_logic->choosePolarity(chosen == plus);
        Q_UNUSED(minus);
    });
    connect(rawSend, &QPushButton::clicked, l, &SetupLogic::sendInformationRaw);
    connect(compose, &QPushButton::clicked, l, &SetupLogic::composeInformation);
    // The 2013 checkbox writes straight into the Fields flag rather than calling a slot in the
    // logic.
    connect(checksum, &QCheckBox::toggled, this, [l](bool on) { l->fields().checksum2013 = on; });
    connect(m_write, &QPushButton::clicked, l, &SetupLogic::writeCalibration);
    connect(m_zero0C, &QPushButton::clicked, l, &SetupLogic::zeroAt0C);
    connect(m_scale0C, &QPushButton::clicked, l, &SetupLogic::scaleAt0C);
    connect(m_writeCompensation, &QPushButton::clicked, l, &SetupLogic::writeCompensation);
    connect(reset, &QPushButton::clicked, l, &SetupLogic::resetCounter);
    connect(pumpOn, &QPushButton::clicked, l, &SetupLogic::compressorOn);
    connect(pumpOff, &QPushButton::clicked, l, &SetupLogic::compressorOff);
    connect(open, &QPushButton::clicked, l, &SetupLogic::valveOpen);
    connect(close, &QPushButton::clicked, l, &SetupLogic::valveClose);
    // The slider is inverted on the way to the logic: position 60 sends 195, and the far right
    // (255) sends 0.
    connect(speed, &QSlider::valueChanged, l, [l](int position) { l->setCompressorSpeed(255 - position); });
    // setValue(60) ran before the connection existed, so this call gives the logic the starting
    // value that valueChanged never sent.
    l->setCompressorSpeed(255 - speed->value());
    // With auto-repeat, holding the manual button fires clicked every 50 ms after the initial
    // delay, which is about 20 pump steps a second.
    manual->setAutoRepeat(true);
    manual->setAutoRepeatInterval(50);
    connect(manual, &QPushButton::clicked, l, &SetupLogic::pumpStep);
    connect(m_cycles, &QPushButton::clicked, l, &SetupLogic::toggleCycles);
    connect(fill, &QPushButton::clicked, l, &SetupLogic::checkFillTime);
    connect(leak, &QPushButton::clicked, l, &SetupLogic::checkLeak);
    connect(kx, &QPushButton::clicked, l, &SetupLogic::checkScale);
    // Every changed signal from the logic redraws the whole window through refresh. Problems
    // appear as messages owned by this window.
    connect(l, &SetupLogic::changed, this, &SetupWindow::refresh);
    connect(l, &SetupLogic::problem, this, [this](const QString& message) { show_message(message, this); });
    // The first refresh fills the bound edits and sets the buttons' enabled states.
    refresh();
}

// Defined here, where SetupLogic and SerialPortStream are complete types. Members are destroyed in
// reverse order, so the logic goes before the port it was given.
SetupWindow::~SetupWindow() = default;

SetupWindow* show_setup_window(QWidget* owner, const TOptionData& options, const WorkstationSession& session)
{
    // A set-up window that is already a direct child of the owner is reused, so later calls bring
    // back the same window with its state. Qt::Window makes it a separate top-level window even
    // though the owner is its parent.
    auto* window = owner->findChild<SetupWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new SetupWindow(options, session, owner);
    window->showMaximized();
    window->raise();
    window->activateWindow();
    return window;
}

// Binds an edit to a string by pointer. textEdited fires only when the user types, not on setText,
// so refresh can copy the logic's value back without writing it again. A width above 0 caps the
// edit's width, and the pair is kept in m_fields for refresh.
QLineEdit* SetupWindow::field(QString* text, const QString& initial, int width)
{
    auto* edit = new QLineEdit(initial, this);
    if (width > 0)
        edit->setMaximumWidth(width);
    connect(edit, &QLineEdit::textEdited, this, [text](const QString& typed) { *text = typed; });
    m_fields.append({edit, text});
    return edit;
}

void SetupWindow::refresh()
{
    // The logic's value replaces the text only when the two differ and the edit has no focus, so a
    // field the user is typing in is not overwritten.
    for (const auto& [edit, text] : m_fields)
        if (edit->text() != *text && !edit->hasFocus())
            edit->setText(*text);
    const SetupLogic& l = *m_logic;
    m_start->setEnabled(l.startEnabled());
    m_zero->setEnabled(l.pointsEnabled());
    m_scale200->setEnabled(l.pointsEnabled());
    m_zero0C->setEnabled(l.pointsEnabled());
    // "200mm at 0C" stays available in service mode even when points are not enabled. Start/Stop
    // of the cycles needs service mode or a streaming device.
    m_scale0C->setEnabled(l.pointsEnabled() || l.serviceUnlocked());
    m_write->setEnabled(l.writeEnabled());
    m_writeCompensation->setEnabled(l.compensationWriteEnabled());
    m_cycles->setEnabled(l.serviceUnlocked() || l.state() == SetupLogic::State::Streaming);
    m_cycles->setText(l.cycles().running() ? translate("Stop") : translate("Start"));
    // While values are hidden, the two big labels show a dash and the other readings are blank;
    // rate and counter are always shown.
    const bool shown = l.valuesShown();
    m_pressure->setText(shown ? QString::number(l.pressure()) : QStringLiteral("—"));
    m_pressureNow->setText(shown ? QString::number(l.pressureNow()) : QStringLiteral("—"));
    const auto compensated = l.compensatedPressure();
    // The compensated pressure is optional, and the label stays blank when the logic has none.
    m_compensated->setText(shown && compensated ? QString::number(*compensated) : QString());
    m_adc->setText(shown ? QString::number(l.lastReading()) : QString());
    m_rate->setText(QString::number(l.readingsPerSecond()) + QStringLiteral(" Hz"));
    m_counter->setText(QString::number(l.counter()));
    m_cycleCount->setText(QString::number(l.cycles().count()));
    m_result->setText(l.checkResult());
    m_readBack->setText(l.readBackText());
    QPalette p = m_readBack->palette();
    // The read-back text is green only when the logic reports Matches, and red in every other
    // state.
    p.setColor(QPalette::WindowText, l.readBack() == SetupLogic::ReadBack::Matches ? QColor(0, 128, 0) : QColor(Qt::red));
    m_readBack->setPalette(p);
    // The trace width is passed on every refresh so the logic knows how many columns fit; update
    // then schedules a repaint.
    m_logic->setTraceWidth(m_trace->width());
    m_trace->update();
}

void SetupWindow::keyPressEvent(QKeyEvent* event)
{
    // Q without Ctrl, with or without Shift or Alt, is a single pump step, like one click of the
    // manual button. Ctrl+Q falls through.
    if (event->key() == Qt::Key_Q && !(event->modifiers() & Qt::ControlModifier)) {
        m_logic->pumpStep();
        return;
    }
    if (event->key() == Qt::Key_I && event->modifiers() == Qt::ControlModifier) {
        m_logic->unlockService();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupWindow::closeEvent(QCloseEvent* event)
{
    // The logic is closed before the base close handling runs. The window object is kept, so
    // show_setup_window can find and show it again.
    m_logic->close();
    QWidget::closeEvent(event);
}

} // namespace tv
