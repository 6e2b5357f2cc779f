/*
 * Builds a framed panel with a bold title, a one-line hint and three stacked buttons, and forwards
 * each button's clicked signal unchanged as one of the panel's own request signals. The object
 * names given to the buttons are the keys that button() looks up, so callers can reach a button by
 * name without touching the members.
 */
#include "ui/firststartoffer.h"

#include "core/translation.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

FirstStartOffer::FirstStartOffer(QWidget* parent)
    : QFrame(parent)
    , m_add(new QPushButton(translate("Add the first patient"), this))
    , m_demo(new QPushButton(translate("Try the demo (simulated device)"), this))
    , m_network(new QPushButton(translate("Connect to the clinic's network database"), this))
{
    setObjectName(QStringLiteral("firstStartOffer"));
    setFrameShape(QFrame::StyledPanel);
    // The frame paints its own background, so whatever lies beneath it does not show through.
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 16);
    v->setSpacing(8);
    auto* title = new QLabel(translate("The database holds no patients yet."), this);
    QFont bold = title->font();
    bold.setBold(true);
    // Two points above the label's default size, e.g. 9 becomes 11.
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    v->addWidget(title);
    auto* hint = new QLabel(translate("How would you like to begin?"), this);
    v->addWidget(hint);
    m_add->setToolTip(translate("Open an empty patient card"));
    m_demo->setToolTip(translate("Add a demonstration patient and measure with a simulated device instead of the cuff"));
    m_network->setToolTip(translate("Open the database panel to work with the clinic's shared database"));
    // All three buttons get the same minimum height and are stacked in the order add, demo,
    // network.
    for (QPushButton* b : {m_add, m_demo, m_network}) {
        b->setMinimumHeight(32);
        v->addWidget(b);
    }
    // These names must match the strings button() compares against; renaming one makes button()
    // return nullptr for it.
    m_add->setObjectName(QStringLiteral("addPatient"));
    m_demo->setObjectName(QStringLiteral("demo"));
    m_network->setObjectName(QStringLiteral("network"));
    connect(m_add, &QPushButton::clicked, this, &FirstStartOffer::addPatientRequested);
    connect(m_demo, &QPushButton::clicked, this, &FirstStartOffer::demoRequested);
    connect(m_network, &QPushButton::clicked, this, &FirstStartOffer::networkRequested);
}

// Linear search over the three buttons by object name; any name other than the three set in the
// constructor gives nullptr.
QPushButton* FirstStartOffer::button(const QString& name) const
{
    for (QPushButton* b : {m_add, m_demo, m_network})
        if (b->objectName() == name)
            return b;
    return nullptr;
}

}
