/*
 * Shows the blood-pressure grades from BpLevelsLogic::rows in three columns: grade, systolic and
 * diastolic. A note sits under the table, followed by a Back button that rejects. Every cell is
 * made by fixed_item, so the table can be neither edited nor selected, and the two pressure
 * columns are centred.
 */
#include "ui/bplevelswindow.h"

#include "core/translation.h"
#include "screens/bplevelslogic.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// With ItemIsEnabled as the only flag, the cell cannot be selected, edited or checked.
QTableWidgetItem* fixed_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}

BpLevelsWindow::BpLevelsWindow(QWidget* parent)
    : QDialog(parent)
    , m_table(new QTableWidget(this))
{
    setWindowTitle(translate(BpLevelsLogic::caption()));
    setObjectName(QStringLiteral("bpLevels"));
    auto* layout = new QVBoxLayout(this);
    const QList<BpLevelRow> rows = BpLevelsLogic::rows();
    m_table->setRowCount(static_cast<int>(rows.size()));
    m_table->setColumnCount(3);
    // The unit is appended untranslated to the translated heading.
    m_table->setHorizontalHeaderLabels({translate("Grade"), translate("Systolic") + QStringLiteral(", mmHg"),
                                        translate("Diastolic") + QStringLiteral(", mmHg")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < rows.size(); ++i) {
        m_table->setItem(i, 0, fixed_item(rows.at(i).text));
        m_table->setItem(i, 1, fixed_item(rows.at(i).systolic));
        m_table->setItem(i, 2, fixed_item(rows.at(i).diastolic));
        for (int c : {1, 2})
            m_table->item(i, c)->setTextAlignment(Qt::AlignCenter);
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // At least 520 pixels wide, and tall enough for all rows plus the header: 5 rows at a 30-pixel
    // section give (5 + 1) * 30 + 8 = 188.
    m_table->setMinimumSize(520, (static_cast<int>(rows.size()) + 1) * m_table->verticalHeader()->defaultSectionSize() + 8);
    layout->addWidget(m_table);
    // The logic's note and the translated sentence go on two lines.
    auto* note = new QLabel(BpLevelsLogic::isolated_note() + QStringLiteral("\n")
                                + translate("The higher of the two grades is the patient's grade."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* back = new QPushButton(translate("Back"), this);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(back, 0, Qt::AlignRight);
}

}
