/*
 * Builds the side panel of server-workstation mode and turns its three buttons into the panel's
 * own signals, so the owner connects to the panel rather than to the widgets. The owner pushes
 * state in through three setters: the counters, the countdown bar and which of the two patient
 * actions may be used. The panel keeps no state beyond its widgets.
 */
#include "ui/serverawppanel.h"

#include "core/translation.h"

#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

ServerAwpPanel::ServerAwpPanel(QWidget* parent)
    : QWidget(parent)
    , m_received(new QLabel(QStringLiteral("0"), this))
    , m_errors(new QLabel(QStringLiteral("0"), this))
    , m_speed(new QLabel(QStringLiteral("0"), this))
    , m_countdown(new QProgressBar(this))
    , m_critical(new QPushButton(translate("Critical level "), this))
    , m_selfControl(new QPushButton(translate("Self-control period "), this))
{
    setObjectName(QStringLiteral("serverAwpPanel"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(translate("Server AWP mode"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto* counters = new QFormLayout;
    counters->addRow(translate("Recieved"), m_received);
    counters->addRow(translate("Errors"), m_errors);
    counters->addRow(translate("Speed"), m_speed);
    layout->addLayout(counters);
    // The bar's range is 0..100, so setCountdown takes a percentage directly. Its text is hidden.
    m_countdown->setRange(0, 100);
    m_countdown->setTextVisible(false);
    layout->addWidget(m_countdown);
    // Both action buttons start disabled and stay that way until setActionsEnabled turns them on.
    for (QPushButton* b : {m_critical, m_selfControl}) {
        b->setMinimumHeight(34);
        b->setEnabled(false);
        layout->addWidget(b);
    }
    layout->addStretch();
    // Exit is not kept as a member; its only effect is the exitClicked signal.
    auto* exit = new QPushButton(translate("Exit"), this);
    layout->addWidget(exit);
    connect(m_critical, &QPushButton::clicked, this, &ServerAwpPanel::criticalLevelClicked);
    connect(m_selfControl, &QPushButton::clicked, this, &ServerAwpPanel::selfControlClicked);
    connect(exit, &QPushButton::clicked, this, &ServerAwpPanel::exitClicked);
}

void ServerAwpPanel::setCounters(int received, int errors, double speed)
{
    m_received->setText(QString::number(received));
    m_errors->setText(QString::number(errors));
    // Speed is shown with one decimal, so 12.345 reads "12.3".
    m_speed->setText(QString::number(speed, 'f', 1));
}

void ServerAwpPanel::setCountdown(int percent)
{
    // Out-of-range values are clamped: 130 shows a full bar and -5 an empty one.
    m_countdown->setValue(std::clamp(percent, 0, 100));
}

void ServerAwpPanel::setActionsEnabled(bool criticalLevel, bool selfControl)
{
    m_critical->setEnabled(criticalLevel);
    m_selfControl->setEnabled(selfControl);
}

}
