/*
 * Builds the "About" dialog in one pass in its constructor. The dialog shows a large bold program
 * name, then a form of version, build date, database server and data folder. Below that are a
 * read-only table of library licences and a "Back" button. The server line keeps its "not opened"
 * text unless a database is given and DatabaseServiceLogic reports a non-empty version. "Open"
 * passes the data folder to the desktop's file handler, and "Back" rejects the dialog.
 */
#include "ui/aboutwindow.h"

#include "core/translation.h"
#include "screens/aboutlogic.h"
#include "screens/databaseservicelogic.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tv {

AboutWindow::AboutWindow(Tdbform* db, const QString& dataFolder, const QString& language, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(translate(AboutLogic::caption()));
    setObjectName(QStringLiteral("about"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(AboutLogic::program_name(language), this);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);

    auto* facts = new QFormLayout;
    facts->addRow(translate("Version"), new QLabel(AboutLogic::version_text(), this));
    facts->addRow(translate("Build date"), new QLabel(AboutLogic::build_date(), this));
    // The default text, kept when db is null or when the server answers with an empty version.
    QString server = translate("Database") + translate(" not ") + translate(" opened");
    if (db) {
        DatabaseServiceLogic service(*db);
        // Only a non-empty answer replaces the default, so a server that reports nothing still
        // reads as "not opened".
        if (const QString v = service.serverVersion(); !v.isEmpty())
            server = v;
    }
    auto* serverLabel = new QLabel(server, this);
    serverLabel->setObjectName(QStringLiteral("serverVersion"));
    facts->addRow(translate("Database server"), serverLabel);
    auto* folderRow = new QHBoxLayout;
    auto* folder = new QLabel(dataFolder, this);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* open = new QPushButton(translate("Open"), this);
    open->setObjectName(QStringLiteral("openFolder"));
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(open);
    facts->addRow(translate("Data folder"), folderRow);
    layout->addLayout(facts);

    const QList<LibraryLicence> licences = AboutLogic::licences();
    auto* table = new QTableWidget(static_cast<int>(licences.size()), 2, this);
    table->setObjectName(QStringLiteral("licences"));
    table->setHorizontalHeaderLabels({translate("Library"), translate("Licence")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < licences.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(licences.at(i).library));
        table->setItem(i, 1, new QTableWidgetItem(licences.at(i).licence));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // Tall enough for every row plus the header without scrolling: with 3 licences and a default
    // section of 30 pixels, (3 + 1) * 30 + 6 = 126 pixels.
    table->setMinimumHeight((table->rowCount() + 1) * table->verticalHeader()->defaultSectionSize() + 6);
    layout->addWidget(table);

    auto* back = new QPushButton(translate("Back"), this);
    layout->addWidget(back, 0, Qt::AlignRight);
    setMinimumWidth(520);
    // The folder is captured by value, so the button still works after the constructor's reference
    // argument is gone.
    connect(open, &QPushButton::clicked, this,
            [dataFolder] { QDesktopServices::openUrl(QUrl::fromLocalFile(dataFolder)); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

}
