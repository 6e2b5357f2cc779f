#include "ui/mainwindow.h"
#include "core/translation.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tv {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_databaseStatus(new QLabel(this))
    , m_dataFolder(new QLabel(this))
{
    // The caption is the workstation's identity, the same in every language.
    setWindowTitle(QStringLiteral("ORTEN - TAVRIN"));
    setObjectName(QStringLiteral("mainWindow"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* hint = new QLabel(translate("The patient list opens here."), central);
    hint->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(hint);
    layout->addWidget(m_dataFolder, 0, Qt::AlignCenter);
    layout->addStretch();
    setCentralWidget(central);

    auto* exit = new QAction(translate("Exit"), this);
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    menuBar()->addAction(exit);

    statusBar()->addWidget(m_databaseStatus, 1);
    setDatabaseStatus(translate("Database not connected"));
    resize(1024, 700);
}

void MainWindow::setDatabaseStatus(const QString& status)
{
    m_databaseStatus->setText(status);
}

QString MainWindow::databaseStatus() const
{
    return m_databaseStatus->text();
}

void MainWindow::setDataFolder(const QString& folder)
{
    m_dataFolder->setText(translate("Data folder: %1").arg(folder));
}

void MainWindow::bringToFront()
{
    hide();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

}
