/*
 * The filtration dialog mirrors FilterWindowLogic, which holds the patient and measurement rows,
 * the working row and the daily-average time window. The read-only grid shows the logic's gridCell
 * texts, and the combos and value line below edit the working row. Each edit goes to the logic
 * first, then refreshGrid redraws. m_updating is set while the window fills the combos itself, so
 * their change handlers do not write back. "Use filter" applies the filter through the database
 * and accepts; saved filters are listed, loaded and deleted through the logic.
 */
#include "ui/filterwindow.h"

#include "core/translation.h"
#include "db/tdbform.h"
#include "ui/questionwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tv {

namespace {
// The mode colours are used both on the two mode buttons and on the header, where switchTo
// repaints it with the current mode's colour.
const char* const kPatientsColour = "#CBC1FF";
const char* const kMeasurementsColour = "#B0E0F9";
}

FilterWindow::FilterWindow(Tdbform& db, TOptionData& options, TFilterLists& filters, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_logic(options, filters)
    , m_header(new QWidget(this))
    , m_patients(new QPushButton(translate("Patients "), m_header))
    , m_measurements(new QPushButton(translate("Measurements"), m_header))
    , m_grid(new QTableWidget(FilterWindowLogic::kGridRows, FilterWindowLogic::kGridColumns, this))
    , m_connector(new QComboBox(this))
    , m_field(new QComboBox(this))
    , m_oper(new QComboBox(this))
    , m_value(new QLineEdit(this))
    , m_daily(new QCheckBox(translate("Average daily values on time interval"), this))
    , m_start(new QTimeEdit(this))
    , m_end(new QTimeEdit(this))
    , m_files(new QListWidget(this))
{
    setWindowTitle(translate("Filtration"));
    setObjectName(QStringLiteral("filterWindow"));

    auto* headerLayout = new QHBoxLayout(m_header);
    m_patients->setStyleSheet(QStringLiteral("background:%1").arg(QLatin1String(kPatientsColour)));
    m_measurements->setStyleSheet(QStringLiteral("background:%1").arg(QLatin1String(kMeasurementsColour)));
    headerLayout->addWidget(m_patients);
    headerLayout->addWidget(m_measurements);
    headerLayout->addStretch();
    m_header->setAutoFillBackground(true);

    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    // The grid cannot be edited in place; changes go through the controls below. Single-row
    // selection matches the single working row.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 60);
    m_grid->setColumnWidth(1, 130);
    m_grid->setColumnWidth(2, 110);

    m_connector->addItems(FilterWindowLogic::connectorNames());
    m_oper->addItems(FilterWindowLogic::operatorNames());
    auto* remove = new QPushButton(translate("Delete row"), this);

    auto* edit = new QHBoxLayout;
    edit->addWidget(m_connector);
    edit->addWidget(m_field, 1);
    edit->addWidget(m_oper);
    edit->addWidget(m_value, 1);
    edit->addWidget(remove);

    m_start->setDisplayFormat(QStringLiteral("HH:mm"));
    m_end->setDisplayFormat(QStringLiteral("HH:mm"));
    m_start->setTime(m_logic.windowStart());
    m_end->setTime(m_logic.windowEnd());
    m_daily->setChecked(m_logic.dailyAverage());
    auto* daily = new QHBoxLayout;
    daily->addWidget(m_daily);
    daily->addWidget(m_start);
    daily->addWidget(m_end);
    daily->addStretch();

    auto* use = new QPushButton(translate("Use filter"), this);
    auto* noFilter = new QPushButton(translate("Use no filter"), this);
    auto* save = new QPushButton(translate("Save filter"), this);
    auto* load = new QPushButton(translate("Load filter"), this);
    auto* del = new QPushButton(translate("Delete filter"), this);
    use->setObjectName(QStringLiteral("useFilter"));
    noFilter->setObjectName(QStringLiteral("useNoFilter"));

    auto* fileColumn = new QVBoxLayout;
    fileColumn->addWidget(new QLabel(translate("Saved filters"), this));
    fileColumn->addWidget(m_files, 1);
    fileColumn->addWidget(save);
    fileColumn->addWidget(load);
    fileColumn->addWidget(del);

    auto* left = new QVBoxLayout;
    left->addWidget(m_header);
    left->addWidget(m_grid, 1);
    left->addLayout(edit);
    left->addLayout(daily);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(use);
    buttons->addWidget(noFilter);
    left->addLayout(buttons);

    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 3);
    main->addLayout(fileColumn, 1);
    resize(760, 520);

    connect(m_patients, &QPushButton::clicked, this, [this] { switchTo(FilterMode::patients); });
    connect(m_measurements, &QPushButton::clicked, this, [this] { switchTo(FilterMode::measurements); });
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { clickRow(row); });
    // The guard skips changes the window makes itself. i >= 0 also skips the -1 index a combo
    // reports when it is cleared.
    connect(m_connector, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating && i >= 0) {
            m_logic.setConnector(i);
            refreshGrid();
        }
    });
    connect(m_field, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating && i >= 0) {
            m_logic.setField(i);
            refreshGrid();
        }
    });
    connect(m_oper, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_updating && i >= 0) {
            m_logic.setOperator(i);
            refreshGrid();
        }
    });
    // textEdited fires only for user typing, so the setText calls in showWorkingRow do not feed
    // back into the logic.
    connect(m_value, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.setValue(text);
        refreshGrid();
    });
    // After a delete, the controls are reloaded from whatever row the logic now reports as
    // current, or disabled if there is none.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_logic.deleteWorkingRow();
        refreshGrid();
        showWorkingRow();
    });
    connect(m_daily, &QCheckBox::toggled, this, [this](bool on) { m_logic.setDailyAverage(on); });
    // Both time edits share one handler that always sends the whole start-to-end window.
    auto window = [this] { m_logic.setWindow(m_start->time(), m_end->time()); };
    connect(m_start, &QTimeEdit::timeChanged, this, window);
    connect(m_end, &QTimeEdit::timeChanged, this, window);
    connect(use, &QPushButton::clicked, this, [this] {
        m_logic.useFilter(m_db);
        accept();
    });
    connect(noFilter, &QPushButton::clicked, this, [this] {
        m_logic.useNoFilter();
        accept();
    });
    connect(save, &QPushButton::clicked, this, &FilterWindow::saveFilter);
    connect(load, &QPushButton::clicked, this, &FilterWindow::loadSelectedFilter);
    connect(m_files, &QListWidget::itemDoubleClicked, this, &FilterWindow::loadSelectedFilter);
    connect(del, &QPushButton::clicked, this, &FilterWindow::deleteSelectedFilter);

    // Starts in the logic's stored mode; switchTo fills the field list, grid and controls.
    switchTo(m_logic.mode());
    refreshFiles();
}

// Field names depend on the mode, so the field combo is refilled under m_updating. Otherwise the
// -1 from clear and the 0 from addItems would call setField. The grid and the working row are then
// redrawn.
void FilterWindow::switchTo(FilterMode mode)
{
    m_logic.setMode(mode);
    m_updating = true;
    m_field->clear();
    m_field->addItems(m_logic.fieldNames());
    m_updating = false;
    m_header->setStyleSheet(QStringLiteral("background:%1").arg(QLatin1String(
        mode == FilterMode::patients ? kPatientsColour : kMeasurementsColour)));
    refreshGrid();
    showWorkingRow();
}

void FilterWindow::clickRow(int gridRow)
{
    // Row 0 is the bold header row, so clicks on it and negative rows are ignored.
    if (gridRow < 1)
        return;
    m_logic.clickGridRow(gridRow);
    refreshGrid();
    showWorkingRow();
}

void FilterWindow::refreshGrid()
{
    // Cell items are created on the first refresh and reused afterwards. Row 0 is drawn bold as
    // the header.
    for (int r = 0; r < FilterWindowLogic::kGridRows; ++r)
        for (int c = 0; c < FilterWindowLogic::kGridColumns; ++c) {
            auto* item = m_grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_grid->setItem(r, c, item);
            }
            item->setText(m_logic.gridCell(r, c));
            if (r == 0) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
        }
    const int working = m_logic.workingGridRow();
    // A working row above 0 is selected; 0 or less means no working row, so the selection is
    // cleared.
    if (working > 0)
        m_grid->selectRow(working);
    else
        m_grid->clearSelection();
}

void FilterWindow::showWorkingRow()
{
    // With no current row the controls are disabled and the value cleared. Otherwise they are set
    // under m_updating so setCurrentIndex does not write back into the logic.
    const TXFilter* row = m_logic.current();
    m_updating = true;
    for (QWidget* w : {static_cast<QWidget*>(m_connector), static_cast<QWidget*>(m_field),
                       static_cast<QWidget*>(m_oper), static_cast<QWidget*>(m_value)})
        w->setEnabled(row != nullptr);
    if (row) {
        m_connector->setCurrentIndex(row->connector);
        m_field->setCurrentIndex(row->field);
        m_oper->setCurrentIndex(row->oper);
        m_value->setText(row->value);
    } else {
        m_value->clear();
    }
    m_updating = false;
}

void FilterWindow::refreshFiles()
{
    m_files->clear();
    m_files->addItems(m_logic.filterFiles());
}

void FilterWindow::saveFilter()
{
    bool ok = false;
    QInputDialog dialog(this);
    dialog.setLabelText(FilterWindowLogic::saveNamePrompt());
    dialog.setOkButtonText(FilterWindowLogic::saveButtonText());
    dialog.setWindowTitle(translate("Filtration"));
    ok = dialog.exec() == QDialog::Accepted;
    const QString name = dialog.textValue().trimmed();
    // A cancel or a name that is blank after trimming saves nothing. A failed save shows a
    // message, and the list is refreshed either way.
    if (!ok || name.isEmpty())
        return;
    if (!m_logic.saveFilter(name))
        show_message(translate("The filter could not be saved"), this);
    refreshFiles();
}

void FilterWindow::loadSelectedFilter()
{
    const QListWidgetItem* item = m_files->currentItem();
    if (!item)
        return;
    m_logic.loadFilter(item->text());
    // Redraws everything in the mode the logic reports after loading.
    switchTo(m_logic.mode());
}

void FilterWindow::deleteSelectedFilter()
{
    const QListWidgetItem* item = m_files->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    // The filter is deleted only when the user confirms, and the list is refreshed either way.
    if (ask_question(FilterWindowLogic::deleteQuestion(name), this, FilterWindowLogic::deleteButtonText()))
        m_logic.deleteFilter(name);
    refreshFiles();
}

}
