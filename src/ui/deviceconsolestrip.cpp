/*
 * A row of buttons that forward clicks to DevicePanelLogic: one opens the port, and four press the
 * device's menu keys by number. Each lambda holds the logic by reference, so the logic must
 * outlive the strip.
 */
#include "ui/deviceconsolestrip.h"

#include "core/translation.h"
#include "screens/devicepanellogic.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <utility>

namespace tv {

DeviceConsoleStrip::DeviceConsoleStrip(DevicePanelLogic& logic, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("deviceConsole"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton(translate("Open port"), this);
    open->setObjectName(QStringLiteral("openPort"));
    connect(open, &QPushButton::clicked, this, [&logic] { logic.openPort(); });
    row->addWidget(open);
    // The device's menu keys, as the device numbers them.
    for (auto [caption, key] : {std::pair{"<<", 1}, std::pair{">>", 2}, std::pair{"Exit", 4}, std::pair{"Yes", 3}}) {
        auto* b = new QPushButton(translate(caption), this);
        b->setObjectName(QStringLiteral("key%1").arg(key));
        connect(b, &QPushButton::clicked, this, [&logic, key] { logic.pressKey(key); });
        row->addWidget(b);
    }
    row->addStretch();
}

}
