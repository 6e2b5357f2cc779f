/*
 * Builds the device panel's column and keeps it a view of DevicePanelLogic. Buttons call the
 * logic, the list's tick boxes write back through setTicked, and each changed signal triggers
 * refresh. refresh reads back the list mode, busy flag, transfer progress, reply count and service
 * log. The list mode decides which action group shows: the to-PC group with its fast-transfer box,
 * or the operations group. Messages raised by the logic become message boxes.
 */
#include "ui/devicepanel.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Seconds as minutes:seconds, with the seconds padded to two digits: 125 gives "2:05".
QString minutes_and_seconds(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}

DevicePanel::DevicePanel(Tdbform& db, TOptionData& options, Selections& selections, QWidget* parent)
    : QWidget(parent)
    , m_logic(db, options, selections)
    , m_list(new QListWidget(this))
    , m_fast(new QCheckBox(translate("Fast transfer"), this))
    , m_toPcActions(new QWidget(this))
    , m_operationActions(new QWidget(this))
    , m_progressBox(new QWidget(this))
    , m_patients(new QLabel(m_progressBox))
    , m_measurements(new QLabel(m_progressBox))
    , m_readings(new QProgressBar(m_progressBox))
    , m_timeLeft(new QLabel(m_progressBox))
    , m_replies(new QLabel(this))
    , m_log(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("devicePanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    auto* title = new QLabel(translate("Device"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    // The owner argument puts grouped buttons inside their group widget, so they hide along with
    // it. The object name is what button() and refresh look up.
    auto add = [this](QVBoxLayout* to, QWidget* owner, const QString& name, const char* caption, auto slot) {
        auto* b = new QPushButton(translate(caption), owner);
        b->setObjectName(name);
        b->setMinimumHeight(30);
        to->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    add(layout, this, QStringLiteral("toDevice"), "To device", [this] { m_logic.toDevice(); });
    add(layout, this, QStringLiteral("toPc"), "To PC", [this] { m_logic.showToPc(); });
    add(layout, this, QStringLiteral("operations"), "Operations with device", [this] { m_logic.showOperations(); });

    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setMinimumHeight(120);
    // The column is narrow: long names wrap rather than hide the measurement count.
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list, 1);
    // A tick change on a row tells the logic which row index it is. Rebuilding the list blocks
    // this signal, so rebuilding does not write back.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        m_logic.setTicked(m_list->row(item), item->checkState() == Qt::Checked);
    });

    auto* toPc = new QVBoxLayout(m_toPcActions);
    toPc->setContentsMargins(0, 0, 0, 0);
    add(toPc, m_toPcActions, QStringLiteral("writeToPc"), "Write to PC", [this] { m_logic.writeToPc(m_fast->isChecked()); });
    // Created with the panel as parent, then moved into the to-PC group so it shows and hides with
    // that group.
    m_fast->setParent(m_toPcActions);
    m_fast->setChecked(true);
    toPc->addWidget(m_fast);
    layout->addWidget(m_toPcActions);

    auto* ops = new QVBoxLayout(m_operationActions);
    ops->setContentsMargins(0, 0, 0, 0);
    add(ops, m_operationActions, QStringLiteral("deletePatients"), "Delete patients", [this] { m_logic.deletePatients(); });
    add(ops, m_operationActions, QStringLiteral("deleteMeasurements"), "Delete measurements",
        [this] { m_logic.deleteMeasurements(); });
    add(ops, m_operationActions, QStringLiteral("serverParameters"), "Set server parameters",
        [this] { m_logic.setServerParameters(); });
    add(ops, m_operationActions, QStringLiteral("synchronize"), "Synchronize", [this] { m_logic.synchronize(); });
    add(ops, m_operationActions, QStringLiteral("erase"), "Erase memory", [this] {
        // Everything the device holds goes: asked first, as no undo exists.
        if (ask_question(translate("Erase all patients and measurements in the device memory?"), this))
            m_logic.eraseMemory();
    });
    layout->addWidget(m_operationActions);

    auto* progress = new QVBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 4, 0, 4);
    m_progressBox->setObjectName(QStringLiteral("transferProgress"));
    progress->addWidget(m_patients);
    progress->addWidget(m_measurements);
    m_readings->setTextVisible(true);
    progress->addWidget(m_readings);
    progress->addWidget(m_timeLeft);
    layout->addWidget(m_progressBox);

    m_replies->setObjectName(QStringLiteral("replyCounter"));
    layout->addWidget(m_replies);
    m_log->setObjectName(QStringLiteral("serviceLog"));
    m_log->setReadOnly(true);
    m_log->setMaximumHeight(90);
    m_log->setPlaceholderText(translate("Service log"));
    layout->addWidget(m_log);
    // Takes the room the list leaves while it is hidden.
    layout->addStretch(0);
    add(layout, this, QStringLiteral("back"), "Back", [this] { m_logic.back(); });
    // As wide as the button column it stands in for, whatever its captions ask.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Connected before the first refresh, so the panel starts in the logic's current state and
    // follows it from then on.
    connect(&m_logic, &DevicePanelLogic::changed, this, &DevicePanel::refresh);
    connect(&m_logic, &DevicePanelLogic::messageRaised, this, [this](const QString& text) { show_message(text, this); });
    refresh();
}

QPushButton* DevicePanel::button(const QString& name) const
{
    // findChild searches recursively, so buttons inside the action groups are found too. An
    // unknown name gives nullptr.
    return findChild<QPushButton*>(name);
}

QString DevicePanel::timeLeftText() const
{
    return m_timeLeft->text();
}

void DevicePanel::refillList()
{
    // With no list mode the list is empty. If the texts and row count are unchanged, the rebuild
    // is skipped and the existing items and ticks stay.
    const QStringList texts = m_logic.list() == DevicePanelLogic::List::none ? QStringList() : m_logic.listTexts();
    if (texts == m_shownTexts && m_list->count() == texts.size())
        return;
    m_shownTexts = texts;
    // Blocks itemChanged while items are created and ticked, so setCheckState does not call
    // setTicked. Signals resume when the blocker goes out of scope.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (int row = 0; row < texts.size(); ++row) {
        auto* item = new QListWidgetItem(texts[row], m_list);
        item->setToolTip(texts[row]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_logic.ticked(row) ? Qt::Checked : Qt::Unchecked);
    }
}

void DevicePanel::refresh()
{
    const DevicePanelLogic::List list = m_logic.list();
    const bool busy = m_logic.busy();
    refillList();
    m_list->setVisible(list != DevicePanelLogic::List::none);
    m_toPcActions->setVisible(list == DevicePanelLogic::List::toPc);
    m_operationActions->setVisible(list == DevicePanelLogic::List::operations);
    // While busy, every button except Back is disabled, including those inside the hidden groups.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->objectName() != QLatin1String("back"))
            b->setEnabled(!busy);
    m_list->setEnabled(!busy);

    const DevicePanelLogic::Progress& p = m_logic.progress();
    m_progressBox->setVisible(p.shown);
    m_patients->setText(translate("Patient %1 of %2").arg(p.patient).arg(p.patients));
    m_measurements->setText(translate("Measurement %1 of %2").arg(p.measurement).arg(p.measurements));
    // The range is at least 0..1, so a zero total never gives an empty range, and the value is
    // clamped into it: a total of 0 with 0 readings gives 0 of 1.
    m_readings->setRange(0, std::max(p.readingsTotal, 1));
    m_readings->setValue(std::min(p.readings, std::max(p.readingsTotal, 1)));
    m_readings->setFormat(translate("%v of %m readings"));
    // A negative secondsLeft means no estimate yet.
    m_timeLeft->setText(p.secondsLeft < 0 ? translate("Time left: estimating…")
                                          : translate("Time left: %1").arg(minutes_and_seconds(p.secondsLeft)));

    m_replies->setText(translate("Replies: %1").arg(m_logic.replyCount()));
    const QStringList log = m_logic.serviceLog();
    // The box is rewritten only when the line count differs or the log is empty. This avoids
    // resetting the text on every refresh, and an empty log always clears the box.
    if (m_log->blockCount() != log.size() || log.isEmpty())
        m_log->setPlainText(log.join(QLatin1Char('\n')));
}

}
