/*
 * Opens monitoring from the main window. Without a database or options it does nothing, and if a
 * MonitorWindow child already exists it is brought to the front. Otherwise the device-check dialog
 * must answer "Monitoring" before a new window, parented to the main window, is shown while the
 * main window stays hidden until that window is destroyed. The dialog's "Settings" builds an idle
 * MonitorWindowLogic and hands its run() to a modal MonitorSetupLogic window.
 */
#include "ui/monitorentry.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "screens/monitorsetuplogic.h"
#include "screens/monitorwindowlogic.h"
#include "ui/mainwindow.h"
#include "ui/monitorsetupwindow.h"
#include "ui/monitorwindow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

namespace {

enum class CheckAnswer { monitoring, back };

// "Attention!": the ports are checked before any cuff is pumped.
CheckAnswer ask_device_check(MainWindow& main)
{
    QDialog dialog(&main);
    dialog.setWindowTitle(translate("Attention!"));
    auto* v = new QVBoxLayout(&dialog);
    // The translated text breaks lines with "\r\n"; these become "\n" so the label shows plain
    // line breaks.
    auto* text = new QLabel(translate("Check port type\r\nand number\r\nbefore continuing").replace(QStringLiteral("\r\n"), QStringLiteral("\n")), &dialog);
    QFont f = text->font();
    f.setPointSize(f.pointSize() + 3);
    text->setFont(f);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto* h = new QHBoxLayout;
    auto* settings = new QPushButton(translate("Settings"), &dialog);
    auto* monitoring = new QPushButton(translate("Monitoring"), &dialog);
    auto* back = new QPushButton(translate("Back"), &dialog);
    h->addWidget(settings);
    h->addWidget(monitoring);
    h->addWidget(back);
    v->addLayout(h);
    QObject::connect(monitoring, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(back, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The captured references stay valid because the button can only be clicked while
    // dialog.exec() below is running.
    QObject::connect(settings, &QPushButton::clicked, &dialog, [&main, &dialog] {
        // The channels' ports are set in the monitoring set-up; no port is opened here.
        MonitorWindowLogic idle(*main.database(), *main.options(), {});
        idle.open();
        MonitorSetupLogic setup(*main.database(), *main.options(), idle.run());
        setup.saveSettings = [&main] { save_settings(*main.options(), main.secrets()); };
        MonitorSetupWindow window(setup, &dialog);
        window.exec();
    });
    // Any close other than "Monitoring", such as Escape or the title bar, counts as Back.
    return dialog.exec() == QDialog::Accepted ? CheckAnswer::monitoring : CheckAnswer::back;
}

} // namespace

void open_monitoring(MainWindow& main)
{
    if (!main.database() || !main.options())
        return;
    // findChild only finds windows parented to the main window, as the one created below is.
    if (auto* open = main.findChild<MonitorWindow*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    if (ask_device_check(main) != CheckAnswer::monitoring)
        return;
    auto* window = new MonitorWindow(*main.database(), *main.options(), main.secrets(), &main);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // With WA_DeleteOnClose, closing the window destroys it, and destroyed brings the main window
    // back.
    QObject::connect(window, &QObject::destroyed, &main, [&main] { main.show(); });
    main.hide();
    window->show();
    // The zero-delay timer runs offerResume from the event loop, after the window is on screen.
    QTimer::singleShot(0, window, [window] { window->offerResume(); });
}

}
