/*
 * A dialog for the monitoring set-up: a 10×9 channel grid above a stacked widget with three pages
 * (0 the current channel's editors, 1 patient search, 2 alarm filter), then a read-only log and
 * Back. Each editor writes to MonitorSetupLogic at once. The logic's changed signal calls refresh,
 * which rebuilds the grid, editors, patient list and log from the logic. Opening page 1 or 2
 * disables the grid, and leavePanel returns to page 0, enables it and refreshes. m_filling stops
 * refreshEditors' own changes to the conditions box from being written back.
 */
#include "ui/monitorsetupwindow.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "screens/monitorsetuplogic.h"
#include "ui/questionwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// Editable boxes accept free text, which the code reads through their lineEdit.
QComboBox* combo(const QStringList& entries, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->addItems(entries);
    c->setEditable(editable);
    return c;
}

// Translates each text and keeps the order.
QStringList translated(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        out << translate(t);
    return out;
}

} // namespace

// The grid's 10 rows and 9 columns match the loops in refresh, and the preview table keeps a fixed
// 20 rows.
MonitorSetupWindow::MonitorSetupWindow(MonitorSetupLogic& logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_logic(logic)
    , m_grid(new QTableWidget(10, 9, this))
    , m_pages(new QStackedWidget(this))
    , m_port(combo(MonitorSetupLogic::portEntries(), false, this))
    , m_type(combo(MonitorSetupLogic::typeEntries(), false, this))
    , m_interval(combo(MonitorSetupLogic::intervalEntries(), true, this))
    , m_stop(combo(MonitorSetupLogic::stopEntries(), false, this))
    , m_count(combo(MonitorSetupLogic::countEntries(), false, this))
    , m_conditions(combo({}, true, this))
    , m_norms(combo({}, false, this))
    , m_average(combo({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, false, this))
    , m_graphs(combo({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, false, this))
    , m_results(combo({translate("Yes"), translate("No")}, false, this))
    , m_trends(combo({translate("Yes"), translate("No")}, false, this))
    , m_delayed(new QCheckBox(translate("Delayed alert"), this))
    , m_search(new QLineEdit(this))
    , m_countdown(new QLabel(this))
    , m_found(new QTableWidget(0, 4, this))
    , m_filters(new QListWidget(this))
    , m_preview(new QTableWidget(20, 4, this))
    , m_log(new QPlainTextEdit(this))
{
    setWindowTitle(translate("Monitoring mode setup"));
    resize(980, 700);
    auto* v = new QVBoxLayout(this);
    m_grid->setHorizontalHeaderLabels(translated(MonitorSetupLogic::gridHeadings()));
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Grid cells only display values; changes go through the editors below.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The grid and the page stack share the height with stretch factor 2 each, and the log below
    // takes none.
    v->addWidget(m_grid, 2);

    // The grid page: the current channel's buttons and editors.
    auto* gridPage = new QWidget(this);
    auto* g = new QVBoxLayout(gridPage);
    auto* rowButtons = new QHBoxLayout;
    auto* select = new QPushButton(translate("Select patient"), gridPage);
    auto* alarm = new QPushButton(translate("Alarm setup"), gridPage);
    auto* erase = new QPushButton(translate("Erase channel"), gridPage);
    rowButtons->addWidget(select);
    rowButtons->addWidget(alarm);
    rowButtons->addWidget(erase);
    rowButtons->addStretch();
    g->addLayout(rowButtons);
    auto* editors = new QHBoxLayout;
    auto* f1 = new QFormLayout;
    f1->addRow(translate("Port №"), m_port);
    f1->addRow(translate("Type"), m_type);
    f1->addRow(translate("Interval (m)"), m_interval);
    f1->addRow(translate("Stop mode"), m_stop);
    f1->addRow(translate("Число изм."), m_count);
    auto* f2 = new QFormLayout;
    f2->addRow(translate("Measurement conditions"), m_conditions);
    f2->addRow(translate("Parameter normatives"), m_norms);
    f2->addRow(translate("Average measurements"), m_average);
    f2->addRow(translate("Graph number"), m_graphs);
    f2->addRow(translate("Results table display"), m_results);
    f2->addRow(translate("Trend display"), m_trends);
    f2->addRow(QString(), m_delayed);
    editors->addLayout(f1);
    editors->addLayout(f2);
    g->addLayout(editors);
    // Pages are added in the order that gives the indices 0, 1 and 2 used with setCurrentIndex.
    m_pages->addWidget(gridPage);

    // The patient panel.
    auto* patientPage = new QWidget(this);
    auto* p = new QVBoxLayout(patientPage);
    p->addWidget(new QLabel(translate("Patient selection"), patientPage));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(translate("Search"), patientPage));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_countdown);
    p->addLayout(searchRow);
    m_found->setHorizontalHeaderLabels({translate("Name"), translate("Birth date"), translate("Height"), translate("Weight")});
    m_found->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_found->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_found->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    p->addWidget(m_found, 1);
    auto* patientButtons = new QHBoxLayout;
    auto* choose = new QPushButton(translate("Select"), patientPage);
    auto* patientBack = new QPushButton(translate("Back"), patientPage);
    patientButtons->addStretch();
    patientButtons->addWidget(choose);
    patientButtons->addWidget(patientBack);
    p->addLayout(patientButtons);
    m_pages->addWidget(patientPage);

    // The alarm panel.
    auto* alarmPage = new QWidget(this);
    auto* a = new QVBoxLayout(alarmPage);
    a->addWidget(new QLabel(translate("Point the alarm filter and press \"Select\""), alarmPage));
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_filters, 1);
    m_preview->horizontalHeader()->hide();
    m_preview->verticalHeader()->hide();
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lists->addWidget(m_preview, 2);
    a->addLayout(lists, 1);
    auto* alarmButtons = new QHBoxLayout;
    auto* useFilter = new QPushButton(translate("Select"), alarmPage);
    auto* cancelAlarm = new QPushButton(translate("Cancel Alarm"), alarmPage);
    auto* alarmBack = new QPushButton(translate("Back"), alarmPage);
    alarmButtons->addStretch();
    alarmButtons->addWidget(useFilter);
    alarmButtons->addWidget(cancelAlarm);
    alarmButtons->addWidget(alarmBack);
    a->addLayout(alarmButtons);
    m_pages->addWidget(alarmPage);
    v->addWidget(m_pages, 2);

    m_log->setReadOnly(true);
    // The log is capped at 110 pixels high so the grid and pages keep most of the room.
    m_log->setMaximumHeight(110);
    v->addWidget(m_log);
    auto* bottom = new QHBoxLayout;
    auto* clearLog = new QPushButton(translate("Clear log"), this);
    clearLog->setToolTip(translate("Удаление информации из журнала"));
    auto* back = new QPushButton(translate("Back"), this);
    bottom->addWidget(clearLog);
    bottom->addStretch();
    bottom->addWidget(back);
    v->addLayout(bottom);

    // A click picks a channel only on the editor page. On the other pages the grid is also
    // disabled.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (m_pages->currentIndex() == 0)
            m_logic.chooseRow(row);
    });
    // The grid is disabled while the patient panel is open, so the channel being edited cannot
    // change underneath it.
    connect(select, &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(1);
        m_grid->setEnabled(false);
        m_logic.openPatientPanel();
        m_search->setFocus();
    });
    connect(alarm, &QPushButton::clicked, this, &MonitorSetupWindow::showAlarmPanel);
    connect(erase, &QPushButton::clicked, this, &MonitorSetupWindow::eraseCurrent);
    // textEdited fires only on typing, not on the clear() in leavePanel, so clearing the field
    // starts no search.
    connect(m_search, &QLineEdit::textEdited, &m_logic, &MonitorSetupLogic::searchTextChanged);
    // leavePanel is captured by value in each panel lambda that uses it.
    auto leavePanel = [this] {
        m_pages->setCurrentIndex(0);
        m_grid->setEnabled(true);
        m_search->clear();
        refresh();
    };
    // The panel stays open when selectPatient returns false. currentRow() is -1 when no row is
    // current.
    connect(choose, &QPushButton::clicked, this, [this, leavePanel] {
        if (m_logic.selectPatient(m_found->currentRow()))
            leavePanel();
    });
    connect(patientBack, &QPushButton::clicked, this, [this, leavePanel] {
        m_logic.closePatientPanel();
        leavePanel();
    });
    // The table keeps its 20 rows and clearContents only empties the cells. Each cell is
    // translated, and value(c) gives an empty string for a row with fewer than four entries.
    connect(m_filters, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        m_preview->clearContents();
        const auto rows = m_logic.previewFilter(name);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 4; ++c)
                m_preview->setItem(r, c, new QTableWidgetItem(translate(rows[r].value(c))));
    });
    // With no filter highlighted, the panel closes without choosing one.
    connect(useFilter, &QPushButton::clicked, this, [this, leavePanel] {
        if (m_filters->currentItem())
            m_logic.selectFilter(m_filters->currentItem()->text());
        leavePanel();
    });
    connect(cancelAlarm, &QPushButton::clicked, this, [this, leavePanel] {
        m_logic.cancelAlarm();
        leavePanel();
    });
    connect(alarmBack, &QPushButton::clicked, this, leavePanel);
    connect(clearLog, &QPushButton::clicked, this, [this] {
        m_logic.clearLog();
        refresh();
    });
    // The logic's back() runs before accept() closes the dialog.
    connect(back, &QPushButton::clicked, this, [this] {
        m_logic.back();
        accept();
    });

    // Editors write at once; a text that cannot be read shows its fallback.
    connect(m_port, &QComboBox::activated, this, [this] { m_logic.setPort(m_port->currentText()); });
    connect(m_type, &QComboBox::activated, this, [this](int i) { m_logic.setType(i); });
    // Finishing typed text and picking an entry both go through setInterval. Its returned text
    // replaces what is shown, so an unreadable entry shows the logic's fallback.
    connect(m_interval->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { m_interval->setEditText(m_logic.setInterval(m_interval->currentText())); });
    connect(m_interval, &QComboBox::activated, this,
            [this] { m_interval->setEditText(m_logic.setInterval(m_interval->currentText())); });
    connect(m_stop, &QComboBox::activated, this, [this] { m_logic.setStopMode(m_stop->currentText()); });
    connect(m_count, &QComboBox::activated, this, [this] { m_logic.setCount(m_count->currentText()); });
    // currentTextChanged also fires on programmatic changes, which is why m_filling is checked
    // here.
    connect(m_conditions, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!m_filling)
            m_logic.setConditions(t);
    });
    // The filter below intercepts the Delete key in the conditions editor.
    m_conditions->lineEdit()->installEventFilter(this);
    // Return hands the typed text to enterCondition, and the editors are refilled so the list
    // shows the result.
    connect(m_conditions->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        m_logic.enterCondition(m_conditions->currentText());
        refreshEditors();
    });
    connect(m_norms, &QComboBox::activated, this, [this] { m_logic.setNormativeSet(m_norms->currentText()); });
    // Entries "1".."3" sit at indices 0..2, hence the +1. The graph box uses the same mapping.
    connect(m_average, &QComboBox::activated, this, [this](int i) { m_logic.setSeriesLength(i + 1); });
    connect(m_graphs, &QComboBox::activated, this, [this](int i) { m_logic.setGraphCount(i + 1); });
    // Index 0 is "Yes", and the trend box below uses the same mapping.
    connect(m_results, &QComboBox::activated, this, [this](int i) { m_logic.setResultsTable(i == 0); });
    connect(m_trends, &QComboBox::activated, this, [this](int i) { m_logic.setTrendDisplay(i == 0); });
    // toggled also fires when refreshEditors changes the box's state, handing the logic its own
    // value.
    connect(m_delayed, &QCheckBox::toggled, this, [this](bool on) { m_logic.setDelayedAlert(on); });
    connect(&m_logic, &MonitorSetupLogic::changed, this, &MonitorSetupWindow::refresh);

    // The logic's show() runs before the first refresh, so the editors display the state it sets
    // up.
    m_logic.show();
    refresh();
}

bool MonitorSetupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every Delete key press in the conditions editor is consumed (return true), even when nothing
    // matches, so Delete never removes characters there.
    if (watched == m_conditions->lineEdit() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // findText matches the whole text exactly and case-sensitively by default. For example,
        // "rest" will not find "Rest".
        const int index = m_conditions->findText(m_conditions->currentText());
        // The matching condition is deleted, the channel's conditions are emptied, and the edit
        // text is cleared after the list is refilled.
        if (index >= 0) {
            m_logic.deleteCondition(index);
            m_logic.setConditions(QString());
            refreshEditors();
            m_conditions->setEditText(QString());
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MonitorSetupWindow::showAlarmPanel()
{
    // The filter list is refilled from filterFiles each time the panel opens.
    m_pages->setCurrentIndex(2);
    m_grid->setEnabled(false);
    m_filters->clear();
    m_filters->addItems(m_logic.filterFiles());
    // The stored path is turned into its shown name. If that name is listed, making it current
    // fires currentTextChanged and fills the preview.
    const QString shown = MonitorSetupLogic::filterShownName(m_logic.alarmFilterPath());
    const auto matches = m_filters->findItems(shown, Qt::MatchExactly);
    if (!matches.isEmpty())
        m_filters->setCurrentItem(matches.first());
}

void MonitorSetupWindow::eraseCurrent()
{
    // The first question confirms the erase. The second one's answer, asked with "No" passed as
    // its last argument, decides whether graph data is erased with the channel.
    if (!ask_question(translate("Delete") + QLatin1Char('?'), this))
        return;
    const bool files = ask_question(translate("Delete graph data?"), this, {}, translate("No"));
    m_logic.eraseChannel(m_logic.current(), files);
}

void MonitorSetupWindow::refresh()
{
    // Every refresh puts new items into all 90 cells. value(col) gives an empty cell where a row
    // has fewer than 9 entries.
    for (int c = 0; c < 10; ++c) {
        const QStringList row = m_logic.gridRow(c);
        for (int col = 0; col < 9; ++col)
            m_grid->setItem(c, col, new QTableWidgetItem(row.value(col)));
    }
    // The row of the logic's current channel stays highlighted after the rebuild.
    m_grid->selectRow(m_logic.current());
    refreshEditors();
    refreshPatients();
    m_log->setPlainText(m_logic.logText());
    // The cursor moves to the end so the newest log lines are in view.
    m_log->moveCursor(QTextCursor::End);
}

void MonitorSetupWindow::refreshEditors()
{
    // While m_filling is set, the changes below fire signals that must not write back into the
    // logic.
    m_filling = true;
    m_port->setCurrentText(m_logic.portText());
    m_type->setCurrentIndex(m_logic.typeIndex());
    m_interval->setEditText(m_logic.intervalText());
    const QString stop = m_logic.stopText();
    // "Auto" takes index 0, and so does any unknown text, because findText gives -1 and std::max
    // clamps it to 0. The count box below follows the same rule.
    m_stop->setCurrentIndex(stop == QLatin1String("Auto") ? 0 : std::max(0, static_cast<int>(m_stop->findText(stop))));
    const QString count = m_logic.countText();
    m_count->setCurrentIndex(count == QLatin1String("Auto") ? 0 : std::max(0, static_cast<int>(m_count->findText(count))));
    // Clearing and refilling changes the current text. The m_filling guard keeps that from
    // reaching setConditions.
    m_conditions->clear();
    m_conditions->addItems(m_logic.conditionsList());
    m_conditions->setEditText(m_logic.conditionsText());
    m_norms->clear();
    m_norms->addItems(m_logic.normativeSets());
    m_norms->setCurrentText(m_logic.normativeSetName());
    // A series length of 1..3 maps to index 0..2, and the graph count uses the same mapping.
    m_average->setCurrentIndex(m_logic.seriesLength() - 1);
    m_graphs->setCurrentIndex(m_logic.graphCount() - 1);
    m_results->setCurrentIndex(m_logic.resultsTable() ? 0 : 1);
    m_trends->setCurrentIndex(m_logic.trendDisplay() ? 0 : 1);
    m_delayed->setChecked(m_logic.delayedAlert());
    m_filling = false;
}

void MonitorSetupWindow::refreshPatients()
{
    // The countdown shows only while positive; 0 or less leaves the label empty.
    m_countdown->setText(m_logic.countdown() > 0 ? QString::number(m_logic.countdown()) : QString());
    const auto& found = m_logic.found();
    // setRowCount fits the table to the found list and drops rows left from an earlier, longer
    // list.
    m_found->setRowCount(static_cast<int>(found.size()));
    for (int r = 0; r < static_cast<int>(found.size()); ++r) {
        const auto& f = found[static_cast<size_t>(r)];
        const QStringList cells{f.name, f.birthDate, QString::number(f.height), QString::number(f.weight)};
        for (int c = 0; c < 4; ++c)
            m_found->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // The first row is selected only when none is current, so the user's choice survives later
    // refreshes.
    if (!found.empty() && m_found->currentRow() < 0)
        m_found->selectRow(0);
}

} // namespace tv
