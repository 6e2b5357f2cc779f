/*
 * Shows one patient's height/weight entries in a read-only three-column table, with a date field
 * and two spin boxes below for editing. Selecting a row copies its values into the edit fields.
 * Save validates the fields and stores them through PatientCardStore; Delete removes the entry of
 * the selected row's date. Both reload the whole table from the store afterwards. Each row's date
 * is kept in the first cell's UserRole data, and selection and deletion read that value rather
 * than the displayed text.
 */
#include "ui/hwhistorywindow.h"

#include "core/translation.h"
#include "screens/patientcardrules.h"
#include "screens/patientcardstore.h"
#include "ui/datefield.h"
#include "ui/questionwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

HwHistoryWindow::HwHistoryWindow(Tdbform& db, const QString& patientId, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_id(patientId)
    , m_table(new QTableWidget(0, 3, this))
    , m_date(new DateField(this))
    , m_height(new QSpinBox(this))
    , m_weight(new QSpinBox(this))
{
    setWindowTitle(translate("Height/weight history"));
    m_table->setHorizontalHeaderLabels({translate("Date"), translate("Height"), translate("Weight")});
    // The table is read-only; entries change only through the edit fields and the buttons.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_date->setDate(QDate::currentDate());
    // The spin boxes clamp height to 0–300 and weight to 0–500; any finer checks are left to
    // validate_hw_entry.
    m_height->setRange(0, 300);
    m_weight->setRange(0, 500);

    auto* save = new QPushButton(translate("Save entry"), this);
    auto* remove = new QPushButton(translate("Delete entry"), this);
    auto* close = new QPushButton(translate("Close"), this);
    auto* edit = new QHBoxLayout;
    edit->addWidget(m_date);
    edit->addWidget(m_height);
    edit->addWidget(m_weight);
    edit->addWidget(save);
    edit->addWidget(remove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(edit);
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Row -1 means no current cell, for example after the table is cleared, so the fields are
        // left as they are.
        if (row < 0)
            return;
        m_date->setDate(m_table->item(row, 0)->data(Qt::UserRole).toDate());
        // The cells hold QString::number text, so converting it back gives the stored value
        // exactly.
        m_height->setValue(m_table->item(row, 1)->text().toInt());
        m_weight->setValue(m_table->item(row, 2)->text().toInt());
    });
    connect(save, &QPushButton::clicked, this, [this] { saveEntry(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
    resize(420, 360);
}

void HwHistoryWindow::reload()
{
    // Each reload reads the store afresh. setRowCount drops rows beyond the new count, and new
    // items replace the old ones in every cell.
    const QList<HwEntry> entries = PatientCardStore(m_db).history(m_id);
    m_table->setRowCount(static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const HwEntry& e = entries.at(i);
        auto* date = new QTableWidgetItem(e.date.toString(QStringLiteral("dd.MM.yyyy")));
        date->setData(Qt::UserRole, e.date);
        m_table->setItem(i, 0, date);
        m_table->setItem(i, 1, new QTableWidgetItem(QString::number(e.height)));
        m_table->setItem(i, 2, new QTableWidgetItem(QString::number(e.weight)));
    }
}

bool HwHistoryWindow::saveEntry()
{
    const HwEntry entry{m_date->date(), m_height->value(), m_weight->value()};
    // Validation uses today's date; a non-empty result is the message shown to the user.
    const QString problem = validate_hw_entry(entry, QDate::currentDate());
    if (!problem.isEmpty()) {
        show_message(problem, this);
        return false;
    }
    // One entry per date: a date already in the list has its values replaced.
    const bool ok = PatientCardStore(m_db).saveEntry(m_id, entry);
    // The table is reloaded even when the save fails, so it matches what the store holds.
    reload();
    return ok;
}

bool HwHistoryWindow::deleteSelected()
{
    const int row = m_table->currentRow();
    // Without a selected row, nothing is deleted and false is returned.
    if (row < 0)
        return false;
    // The entry is deleted by the row's stored date, so the display format plays no part.
    const bool ok = PatientCardStore(m_db).deleteEntry(m_id, m_table->item(row, 0)->data(Qt::UserRole).toDate());
    reload();
    return ok;
}

}
