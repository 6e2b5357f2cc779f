// The main window's side panels: the database panel, the device panel with its console
// strip, and the server panel that stands in for the button column on a server workstation.
#include "ui/mainwindow.h"

#include "core/optiondata.h"
#include "screens/devicepanellogic.h"
#include "screens/mainwindowlogic.h"
#include "screens/patientlistcursor.h"
#include "screens/workstationsession.h"
#include "ui/actioncolumn.h"
#include "ui/databasepanel.h"
#include "ui/deviceconsolestrip.h"
#include "ui/devicepanel.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/serverawppanel.h"

#include <QDate>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tv {

// Does nothing before the database panel exists. The panel is refreshed only when it is about to
// be shown, so its figures are current each time it appears.
void MainWindow::showDatabasePanel(bool show)
{
    if (!m_databasePanel)
        return;
    if (show)
        m_databasePanel->refresh();
    m_side->setCurrentWidget(show ? static_cast<QWidget*>(m_databasePanel) : homeSidePage());
}

QWidget* MainWindow::homeSidePage() const
{
    // Page 0 of the stack is taken as the button column, so that column must stay the first widget
    // added to m_side.
    return m_serverPanel ? static_cast<QWidget*>(m_serverPanel) : m_side->widget(0);
}

void MainWindow::buildDevicePanel(Tdbform& db, TOptionData& options)
{
    m_devicePanel = new DevicePanel(db, options, m_session.selections, m_side);
    m_side->addWidget(m_devicePanel);
    DevicePanelLogic& logic = m_devicePanel->logic();
    // The panel leaves by its own Back.
    connect(&logic, &DevicePanelLogic::changed, this, [this] {
        // The stack goes home only when the logic says the panel is hidden while the panel is the
        // visible page; a change while another page shows leaves the stack alone.
        if (!m_devicePanel->logic().panelShown() && m_side->currentWidget() == m_devicePanel)
            m_side->setCurrentWidget(homeSidePage());
    });
    // A device-side change to the patients invalidates both the model's selection and the rows, so
    // both are renewed; the model may still be null here.
    connect(&logic, &DevicePanelLogic::patientsChanged, this, [this] {
        if (m_model)
            m_model->selectionChanged();
        reloadList();
    });
    // The device button comes alive only here, once a device panel exists, and its tooltip is
    // cleared.
    QPushButton* device = button(QStringLiteral("device"));
    device->setEnabled(true);
    device->setToolTip(QString());
    connect(device, &QPushButton::clicked, this, &MainWindow::openDevicePanel);

    m_deviceConsole = new DeviceConsoleStrip(logic, m_grid->parentWidget());
    m_deviceConsole->hide();
    // The strip joins the left column only when that column's layout is a QVBoxLayout; otherwise
    // it stays a hidden child outside any layout.
    if (auto* left = qobject_cast<QVBoxLayout*>(m_grid->parentWidget()->layout()))
        left->addWidget(m_deviceConsole);
}

void MainWindow::openDevicePanel()
{
    // The panel page is shown only when the logic's open() reports success; otherwise the side
    // stack stays where it is.
    if (m_devicePanel && m_devicePanel->logic().open())
        m_side->setCurrentWidget(m_devicePanel);
}

void MainWindow::toggleDeviceConsole()
{
    if (m_deviceConsole)
        m_deviceConsole->setVisible(m_deviceConsole->isHidden());
}

void MainWindow::showDevicePanelPage(bool show)
{
    if (!m_devicePanel)
        return;
    m_side->setCurrentWidget(show ? static_cast<QWidget*>(m_devicePanel) : homeSidePage());
    // Unlike toggleDeviceConsole, this does not check the strip, which buildDevicePanel always
    // creates together with the panel.
    m_deviceConsole->setVisible(show);
}

void MainWindow::buildServerPanel()
{
    m_serverPanel = new ServerAwpPanel(m_side);
    m_side->addWidget(m_serverPanel);
    m_side->setCurrentWidget(m_serverPanel);
    // Both actions refresh the list and return to the same patient half a second later.
    auto act = [this](bool critical) {
        // The id is taken by value so the delayed cursor move still finds the same patient after
        // reloadList has replaced the rows.
        const int row = m_grid->currentRow();
        const QString id = m_model->idAt(row);
        if (critical)
            m_logic->clearCriticalLevel(id);
        else
            m_logic->setNextControlDate(id, m_model->recordAt(row).value(QStringLiteral("cdays")).toInt(),
                                        QDate::currentDate());
        m_serverPanel->setActionsEnabled(false, false);
        reloadList();
        QTimer::singleShot(500, this, [this, id] { m_cursor->moveTo(PatientListCursor::Target::patient(id)); });
    };
    connect(m_serverPanel, &ServerAwpPanel::criticalLevelClicked, this, [act] { act(true); });
    connect(m_serverPanel, &ServerAwpPanel::selfControlClicked, this, [act] { act(false); });
    connect(m_serverPanel, &ServerAwpPanel::exitClicked, this, &QWidget::close);
    if (m_opt->autorefresh == 1) {
        auto* countdown = new QTimer(this);
        // The countdown starts at the full interval and loses 2000 ms each tick, never below 0.
        // The bar shows the remaining percentage: with a 60000 ms interval, one tick leaves 58000,
        // shown as 96. The 64-bit product keeps long intervals from overflowing.
        m_remainingMs = MainWindowLogic::refresh_interval_ms(m_opt->autorefreshv);
        connect(countdown, &QTimer::timeout, this, [this] {
            const int interval = MainWindowLogic::refresh_interval_ms(m_opt->autorefreshv);
            m_remainingMs = std::max(m_remainingMs - 2000, 0);
            m_serverPanel->setCountdown(static_cast<int>(100LL * m_remainingMs / interval));
        });
        countdown->start(2000);
    }
}

}
