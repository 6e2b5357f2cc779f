#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace tv {

class MainWindow;

// A window brought up for its picture: the widget to grab, and what puts it away again.
struct ShownWindow {
    QPointer<QWidget> window; // null when the window cannot open here (no database, say)
    std::function<void()> close;

    // A window of its own, shown now and deleted by `close`.
    static ShownWindow owned(std::unique_ptr<QWidget> window);
};

// One entry of the picture set: the file name (without its extension) and how to open the
// window as a user would see it, on the main window's current patient.
struct WindowPicture {
    QString fileName;
    std::function<ShownWindow(MainWindow&)> open;
};

// Every window of the workstation, in the order they are pictured. Shared by the hidden
// "Screenshots" button (BMP into "pics") and `tavrin --screenshots DIR` (PNG).
const std::vector<WindowPicture>& window_pictures();

struct WindowPicturesResult {
    QStringList written; // the files, in the order of the set
    QStringList failed;  // windows that opened but whose picture could not be saved
};

// Opens each window in turn, grabs it into `folder` as `format` ("BMP", "PNG") and closes it
// again. A window that cannot open here is left out; it is neither written nor failed.
WindowPicturesResult take_window_pictures(MainWindow& main, const QString& folder, const char* format);

}
