#pragma once

#include <QWidget>

namespace tv {

class DevicePanelLogic;

// The console strip (Ctrl+X): opens the device port and presses the keys of the device's own
// menu.
class DeviceConsoleStrip : public QWidget {
    Q_OBJECT
public:
    DeviceConsoleStrip(DevicePanelLogic& logic, QWidget* parent = nullptr);
};

}
