/*
 * Builds the main window's column of buttons and keeps each one in a map under its object name,
 * which is how other code reaches it through button(). Every button goes through addButton, which
 * gives it the same enlarged bold style and registers it. When it is marked unavailable, addButton
 * also disables it with a "Not available yet" tool tip. The red Bluetooth note starts hidden and
 * is switched only by setBluetoothNoteShown. The "Manual" button carries a popup whose two entries
 * emit manualRequested, true for the general manual and false for the autonomous one. manual_file
 * turns that flag and a language into a file name.
 */
#include "ui/actioncolumn.h"

#include "core/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tv {

ActionColumn::ActionColumn(QWidget* parent)
    : QWidget(parent)
    , m_bluetoothNote(new QLabel(this))
{
    setObjectName(QStringLiteral("actionColumn"));
    setMinimumWidth(170);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 0, 0, 0);
    v->setSpacing(6);
    auto* small = new QHBoxLayout;
    // About and Manual share one row and are made smaller than the rest: 26 pixels high instead of
    // 40, with the default font instead of the enlarged bold one.
    for (QPushButton* b : {addButton(QStringLiteral("about"), "About", true),
                           addButton(QStringLiteral("manual"), "Manual", true)}) {
        b->setMinimumHeight(26);
        b->setFont(QFont());
        small->addWidget(b);
    }
    v->addLayout(small);
    v->addWidget(addButton(QStringLiteral("settings"), "Settings", true));
    v->addWidget(addButton(QStringLiteral("card"), "Card", true));
    m_bluetoothNote->setText(translate("Measure only with") + QLatin1Char('\n') + translate("Bluetooth connection"));
    m_bluetoothNote->setStyleSheet(QStringLiteral("color:red"));
    m_bluetoothNote->setAlignment(Qt::AlignCenter);
    m_bluetoothNote->hide();
    v->addWidget(m_bluetoothNote);
    v->addWidget(addButton(QStringLiteral("measurement"), "Measurement", false));
    v->addWidget(addButton(QStringLiteral("results"), "Results", true));
    v->addWidget(addButton(QStringLiteral("analysis"), "Analysis", false));
    v->addWidget(addButton(QStringLiteral("database"), "Database", true));
    v->addWidget(addButton(QStringLiteral("filtering"), "Filtering", true));
    // The stretch pushes Monitoring, Device and Exit to the bottom of the column.
    v->addStretch();
    v->addWidget(addButton(QStringLiteral("monitoring"), "Monitoring", false));
    v->addWidget(addButton(QStringLiteral("device"), "Device", false));
    QPushButton* exit = addButton(QStringLiteral("exit"), "Exit", true);
    exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    v->addWidget(exit);

    // This needs addButton("manual") to have run already, or button() would return null; the menu
    // is parented to that button.
    auto* menu = new QMenu(button(QStringLiteral("manual")));
    connect(menu->addAction(translate("General Manual")), &QAction::triggered, this,
            [this] { emit manualRequested(true); });
    connect(menu->addAction(translate("Autonomous Manual")), &QAction::triggered, this,
            [this] { emit manualRequested(false); });
    button(QStringLiteral("manual"))->setMenu(menu);
}

// Static, so other windows can disable a button they fetched through button() in the same way.
void ActionColumn::mark_not_available(QPushButton* b)
{
    b->setEnabled(false);
    b->setToolTip(translate("Not available yet"));
}

QPushButton* ActionColumn::addButton(const QString& name, const char* caption, bool available)
{
    auto* b = new QPushButton(translate(caption), this);
    b->setObjectName(name);
    b->setMinimumHeight(40);
    QFont f = b->font();
    f.setPointSize(f.pointSize() + 1);
    f.setBold(true);
    b->setFont(f);
    if (!available)
        mark_not_available(b);
    // QMap::insert replaces an existing key, so a second button with the same name would hide the
    // first from button().
    m_buttons.insert(name, b);
    return b;
}

void ActionColumn::setBluetoothNoteShown(bool shown)
{
    m_bluetoothNote->setVisible(shown);
}

// Only "ru" has separate general and autonomous files; any other language, including an empty
// string, gets "Manual.pdf" whatever `general` is.
QString ActionColumn::manual_file(const QString& language, bool general)
{
    if (language != QLatin1String("ru"))
        return QStringLiteral("Manual.pdf");
    return general ? QStringLiteral("Инструкция.pdf") : QStringLiteral("Частная_инструкция.pdf");
}

}
