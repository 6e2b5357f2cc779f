// The main window's first start: the offer over an empty database's list and the demo.
#include "ui/mainwindow.h"

#include "core/optiondata.h"
#include "core/tpatient.h"
#include "core/translation.h"
#include "db/patientstore.h"
#include "db/tdbform.h"
#include "screens/firststart.h"
#include "screens/patientlistcursor.h"
#include "ui/actioncolumn.h"
#include "ui/firststartoffer.h"
#include "ui/patientgrid.h"
#include "ui/questionwindow.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>

namespace tv {

void MainWindow::buildFirstStartOffer()
{
    m_firstStart = new FirstStartOffer(m_grid->viewport());
    m_firstStart->move(16, 16);
    m_firstStart->adjustSize();
    m_firstStart->hide();
    connect(m_firstStart, &FirstStartOffer::addPatientRequested, this, [this] { openCard(QString()); });
    connect(m_firstStart, &FirstStartOffer::demoRequested, this, &MainWindow::tryDemo);
    // The network connection is set up from the database panel.
    connect(m_firstStart, &FirstStartOffer::networkRequested, this,
            [this] { button(QStringLiteral("database"))->click(); });
}

void MainWindow::refreshFirstStartOffer()
{
    const bool due = m_db && database_without_patients(*m_db);
    m_firstStart->setVisible(due);
    // The offer says more than the plain hint beneath it.
    if (due)
        m_emptyHint->hide();
    m_firstStart->button(QStringLiteral("network"))->setEnabled(button(QStringLiteral("database"))->isEnabled());
}

void MainWindow::setDemo(const MeasurementPort& port)
{
    setMeasurementPort(port);
    if (!m_demoRunning)
        setWindowTitle(windowTitle() + QStringLiteral(" - DEMO"));
    m_demoRunning = true;
}

void MainWindow::tryDemo()
{
    if (!m_db)
        return;
    if (!m_demoRunning)
        emit demoRequested();
    if (!m_demoRunning)
        return;  // the receiver has told why
    // A patient of the demonstration's age and build; the card can be edited or deleted later.
    TPatient p;
    p.namp = translate("Demo Patient");
    p.b_date = QDate(QDate::currentDate().year() - 45, 5, 1);
    p.sex = QStringLiteral("M");
    p.height = 178;
    p.weight = 80;
    if (!insert_patient(*m_db, p)) {
        show_message(translate("Error writing"), this);
        return;
    }
    reloadList();
    m_cursor->moveTo(PatientListCursor::Target::patient(p.id));
    button(QStringLiteral("measurement"))->setFocus();
}

}
