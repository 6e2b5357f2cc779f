#pragma once

namespace tv {

class MainWindow;

// The main window's "Monitoring": the device-check dialog ("Attention!"), then the monitoring
// window, while the main window waits hidden. One monitoring window at a time.
void open_monitoring(MainWindow& main);

}
