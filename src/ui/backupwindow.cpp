/*
 * Shows the backups of the open database and runs make, delete and restore through BackupLogic.
 * The constructor opens the logic and then fills the table from its entries. Each action takes the
 * backup name from column 0 of the current row and asks the logic to do the work. Make and delete
 * then refill the table so it follows the logic's list. Messages the logic returns are shown in a
 * message box.
 */
#include "ui/backupwindow.h"

#include "core/translation.h"
#include "ui/progresswindow.h"
#include "ui/questionwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

BackupWindow::BackupWindow(Tdbform& db, TOptionData& options, QWidget* parent)
    : QDialog(parent)
    , m_logic(db, options)
    , m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("backupWindow"));
    setWindowTitle(translate("Backups list"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels(BackupLogic::headers());
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_table, 1);
    auto* buttons = new QHBoxLayout;
    // Buttons are added left to right in call order. "Back" comes after the stretch, so it sits at
    // the right.
    auto add = [this, buttons](const char* caption, auto slot) {
        auto* b = new QPushButton(translate(caption), this);
        b->setMinimumHeight(30);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    add("Backup current database", [this] { makeBackup(); });
    add("Delete", [this] { deleteBackup(); });
    add("Restore into a new database", [this] { restoreBackup(); });
    buttons->addStretch();
    add("Back", [this] { reject(); });
    layout->addLayout(buttons);
    // fill() reads the logic's entries, so open() must run first.
    m_logic.open();
    fill();
    resize(720, 380);
}

void BackupWindow::fill()
{
    const auto& entries = m_logic.entries();
    // Setting the row count first makes every row that setItem writes exist, and it drops rows
    // left over from a longer list.
    m_table->setRowCount(static_cast<int>(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const BackupEntry& e = entries[r];
        const QStringList cells{e.name, QString::number(e.sizeKb), QString::number(e.patients), QString::number(e.measurements)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Column 0 holds the name; the size and count columns are right-aligned.
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    }
    // The first row is selected so Delete and Restore have a target without a click. With an empty
    // list nothing is selected, and selectedName() returns an empty string.
    if (!entries.isEmpty())
        m_table->selectRow(0);
    // Only the numeric columns are sized to content, because column 0 stretches.
    for (int c = 1; c < 4; ++c)
        m_table->resizeColumnToContents(c);
}

QString BackupWindow::selectedName() const
{
    const int row = m_table->currentRow();
    // currentRow() is -1 with no current row; the null check covers a row without an item.
    return row >= 0 && m_table->item(row, 0) ? m_table->item(row, 0)->text() : QString();
}

void BackupWindow::makeBackup()
{
    // make() runs synchronously, so the progress window only covers that call and is hidden before
    // the table is refilled.
    ProgressWindow progress(this);
    progress.setCaption(BackupLogic::progressCaption());
    progress.show();
    const QString message = m_logic.make();
    progress.hide();
    fill();
    // An empty message means there is nothing to report.
    if (!message.isEmpty())
        show_message(message, this);
}

void BackupWindow::deleteBackup()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // Only an explicit Ok deletes; Cancel or closing the box keeps the backup.
    if (QMessageBox::warning(this, windowTitle(), BackupLogic::deleteQuestion(), QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    m_logic.remove(name);
    fill();
}

void BackupWindow::restoreBackup()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    QInputDialog ask(this);
    ask.setLabelText(translate("New database name"));
    // A cancelled dialog or a name made only of spaces returns without restoring.
    if (ask.exec() != QDialog::Accepted || ask.textValue().trimmed().isEmpty())
        return;
    // Unlike make and delete, the table is not refilled after a restore.
    show_message(m_logic.restore(name, ask.textValue()), this);
}

}
