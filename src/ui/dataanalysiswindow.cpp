/*
 * A top-level window lists the loaded measurements in a table and shows, for the current row, the
 * patient's details and the analysed oscillogram. It lets the user select rows, mark and sort
 * parameter columns, average by day, and open reports, graphs and distribution windows. All data,
 * selection and marks live in the analysis logic (m_logic); after each change fillGrid rebuilds
 * the whole table from it, and refreshSelectionColours repaints the selected rows. Space, Ctrl+D
 * and right-button dragging on the grid go through eventFilter. open() loads the data and returns
 * false when there is nothing to show; closing leaves daily averaging, calls the logic's leave and
 * emits closed.
 */
#include "ui/dataanalysiswindow.h"

#include "analysis/oscillogramanalysis.h"
#include "analysis/parametertable.h"
#include "analysis/parametervalues.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "report/oscillogrampicture.h"
#include "report/protocoljob.h"
#include "report/statisticsreport.h"
#include "screens/workstationsession.h"
#include "ui/distributionwindow.h"
#include "ui/graphswindow.h"
#include "ui/oscillogramview.h"
#include "ui/questionwindow.h"
#include "ui/reportpreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tv {

namespace {

// kSelected is the background of selected rows; kMarked colours the text and header of marked
// parameter columns.
const QColor kSelected(0x00, 0xFF, 0x00);
const QColor kMarked(0xFF, 0x40, 0x40);

QString code_of(int p)
{
    // The code comes as a string_view, so it is copied with its explicit size rather than relying
    // on a terminating null.
    const std::string_view c = Parameter(p).code;
    return QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
}

QString value_text(int p, double v)
{
    // A value of exactly 0 is shown as "*"; any other value, for example 120 for a pressure
    // column, is formatted by graph_value_text for that parameter.
    return v == 0 ? QStringLiteral("*") : graph_value_text(p, v);
}

} // namespace

DataAnalysisWindow::DataAnalysisWindow(Tdbform& db, TOptionData& options, WorkstationSession& session,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), m_logic(db, options, session), m_db(db), m_opt(options), m_session(session)
{
    setWindowTitle(translate("Data Analysis"));
    setObjectName(QStringLiteral("dataAnalysisWindow"));
    auto* layout = new QVBoxLayout(this);

    // The patient panel.
    m_patient = new QLabel(this);
    QFont bold = m_patient->font();
    bold.setBold(true);
    // The patient name is drawn bold at 1.2 times the default size.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_patient->setFont(bold);
    m_details = new QLabel(this);
    m_details->setWordWrap(true);
    m_conditions = new QLabel(this);
    layout->addWidget(m_patient);
    layout->addWidget(m_details);
    layout->addWidget(m_conditions);

    auto* middle = new QHBoxLayout;
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("analysisGrid"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // The context menu is turned off so a right click can select rows instead.
    m_grid->setContextMenuPolicy(Qt::NoContextMenu);
    // The viewport filter receives the mouse presses and moves for right-button selection; the
    // grid's own filter receives the key presses.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    // The table and the oscillogram share the width in the ratio 5 to 3.
    middle->addWidget(m_grid, 5);

    auto* right = new QVBoxLayout;
    auto* oscCaption = new QLabel(translate("Oscillogram"), this);
    right->addWidget(oscCaption);
    m_osc = new OscillogramView(this);
    m_osc->setMinimumSize(280, 200);
    right->addWidget(m_osc, 1);
    middle->addLayout(right, 3);
    layout->addLayout(middle, 1);

    auto* hint = new QHBoxLayout;
    hint->addWidget(new QLabel(translate("Press \"Space\" or right-click to select data for analysis"), this), 1);
    // addButton translates the caption itself, so it receives the untranslated text.
    hint->addWidget(addButton(QStringLiteral("clearSelection"), TV_TR_NOOP("Clear selection")));
    layout->addLayout(hint);

    auto* daily = new QHBoxLayout;
    daily->addWidget(new QLabel(translate("Time interval for averaging"), this));
    m_from = new QTimeEdit(this);
    m_till = new QTimeEdit(this);
    for (QTimeEdit* t : {m_from, m_till})
        t->setDisplayFormat(QStringLiteral("hh:mm"));
    // An empty stored time falls back to the whole day, 00:00 to 23:59.
    m_from->setTime(QTime::fromString(m_opt.avetime1.isEmpty() ? QStringLiteral("00:00") : m_opt.avetime1,
                                      QStringLiteral("hh:mm")));
    m_till->setTime(QTime::fromString(m_opt.avetime2.isEmpty() ? QStringLiteral("23:59") : m_opt.avetime2,
                                      QStringLiteral("hh:mm")));
    daily->addWidget(m_from);
    daily->addWidget(m_till);
    m_average = new QCheckBox(translate("Average "), this);
    // The box is set before toggled is connected further down, so this initial state does not
    // trigger a reload through setDailyAverage.
    m_average->setChecked(m_opt.dailyave == 1);
    daily->addWidget(m_average);
    daily->addStretch(1);
    layout->addLayout(daily);

    auto* buttons = new QGridLayout;
    const std::array<std::pair<const char*, const char*>, 10> captions{{
        {"protocol", TV_TR_NOOP("Protocol")},
        {"averaged", TV_TR_NOOP("Averaged protocol")},
        {"statistic", TV_TR_NOOP("Statistic protocol")},
        {"dynamic", TV_TR_NOOP("Dynamic protocol")},
        {"graphs", TV_TR_NOOP("Graphs")},
        {"diagrams", TV_TR_NOOP("Diagrams")},
        {"distribution", TV_TR_NOOP("Distribution")},
        {"schemes", TV_TR_NOOP("Treatment schemes")},
        {"excel", TV_TR_NOOP("Send to MS Excel")},
        {"back", TV_TR_NOOP("Back")},
    }};
    // The ten buttons fill two rows of five: k / 5 gives the row and k % 5 the column, so "graphs"
    // (k = 4) lands at row 0, column 4 and "diagrams" (k = 5) at row 1, column 0.
    int k = 0;
    for (const auto& [name, caption] : captions) {
        buttons->addWidget(addButton(QString::fromLatin1(name), caption), k / 5, k % 5);
        ++k;
    }
    layout->addLayout(buttons);

    connect(button(QStringLiteral("clearSelection")), &QPushButton::clicked, this, [this] {
        m_logic.clearSelection();
        refreshSelectionColours();
    });
    connect(button(QStringLiteral("back")), &QPushButton::clicked, this, &QWidget::close);
    connect(button(QStringLiteral("statistic")), &QPushButton::clicked, this, &DataAnalysisWindow::printStatistics);
    connect(button(QStringLiteral("diagrams")), &QPushButton::clicked, this, &DataAnalysisWindow::printDiagrams);
    connect(button(QStringLiteral("graphs")), &QPushButton::clicked, this, &DataAnalysisWindow::openGraphs);
    connect(button(QStringLiteral("distribution")), &QPushButton::clicked, this, &DataAnalysisWindow::openDistribution);
    connect(button(QStringLiteral("excel")), &QPushButton::clicked, this, &DataAnalysisWindow::sendToExcel);
    connect(button(QStringLiteral("averaged")), &QPushButton::clicked, this, [this] {
        QList<TParm> used = m_logic.usedMeasurements();
        // With no measurements in use there is nothing to average, so no preview opens.
        if (used.isEmpty())
            return;
        preview_report(averaged_protocol(used, m_session.patient, protocol_settings(m_opt)).report(), this);
    });
    // Not built yet: the single and dynamic forms from here, the scheme window and the export.
    for (const char* name : {"protocol", "dynamic", "schemes", "excel"})
        button(QString::fromLatin1(name))->setEnabled(false);
    connect(m_average, &QCheckBox::toggled, this, &DataAnalysisWindow::setDailyAverage);
    // refreshRow ignores the signal's arguments and reads the grid's current row itself.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { refreshRow(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        QString field;
        // Parameter columns sort by their parameter's field, and fixed columns by the field stored
        // in the header's UserRole. The Name column stores an empty field and is not sortable.
        // With several patients the fixed columns are №, Name, Date and Time, so m_fixedColumns is
        // 4 and column 5 maps to m_columns[1].
        if (column >= m_fixedColumns)
            field = QString::fromLatin1(Parameter(m_columns.value(column - m_fixedColumns)).field.data());
        else if (m_grid->horizontalHeaderItem(column))
            field = m_grid->horizontalHeaderItem(column)->data(Qt::UserRole).toString();
        if (field.isEmpty())
            return;
        m_logic.sortBy(field);
        fillGrid();
    });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int column) {
        // Only parameter columns can be marked; the grid is rebuilt so the new mark colour reaches
        // the header and every cell.
        if (column < m_fixedColumns)
            return;
        m_logic.toggleMark(m_columns.value(column - m_fixedColumns));
        fillGrid();
    });
    resize(1150, 700);
}

DataAnalysisWindow::~DataAnalysisWindow() = default;

QPushButton* DataAnalysisWindow::addButton(const QString& name, const char* caption)
{
    auto* b = new QPushButton(translate(caption), this);
    b->setObjectName(name);
    m_buttons.insert(name, b);
    return b;
}

QPushButton* DataAnalysisWindow::button(const QString& name) const
{
    return m_buttons.value(name);
}

bool DataAnalysisWindow::open()
{
    // Fails when the logic cannot open the data or opens it with no rows.
    if (!m_logic.open() || m_logic.count() == 0)
        return false;
    fillGrid();
    // The last row starts as current, which also fills the patient panel through
    // currentCellChanged.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
    refreshButtons();
    return true;
}

int DataAnalysisWindow::currentRow() const
{
    return m_grid->currentRow();
}

void DataAnalysisWindow::fillGrid()
{
    // The current row is saved because clear() drops every item; it is restored, clamped, at the
    // end.
    const int keep = m_grid->currentRow();
    // Several patients add a Name column, which shifts every parameter column one place to the
    // right.
    const bool several = m_logic.severalPatients();
    m_columns = m_logic.shownParameters();
    QStringList heads{QStringLiteral("№")};
    QStringList fields{QStringLiteral("measno")};
    if (several) {
        heads << translate("Name");
        fields << QString();
    }
    heads << translate("Date") << translate("Time");
    fields << QStringLiteral("d_m") << QStringLiteral("time");
    // The fixed part is 3 columns, or 4 with the Name column; every index at or above it maps into
    // m_columns.
    m_fixedColumns = static_cast<int>(heads.size());
    for (const int p : std::as_const(m_columns))
        heads << code_of(p);
    // clear() removes the items and the header items, so every cell is made anew below.
    m_grid->clear();
    m_grid->setColumnCount(static_cast<int>(heads.size()));
    m_grid->setRowCount(m_logic.count());
    for (int c = 0; c < heads.size(); ++c) {
        auto* head = new QTableWidgetItem(heads.at(c));
        if (c < m_fixedColumns)
            head->setData(Qt::UserRole, fields.at(c));
        else if (m_logic.marks().contains(m_columns.at(c - m_fixedColumns)))
            head->setForeground(kMarked);
        m_grid->setHorizontalHeaderItem(c, head);
    }
    // Widths follow the screen's height, as the grid was laid out for 600 lines.
    const double scale = screen() ? std::max(1.0, screen()->geometry().height() / 600.0) : 1.0;
    for (int i = 0; i < m_logic.count(); ++i) {
        const TParm& m = m_logic.row(i).parm;
        QStringList cells{QString::number(m_logic.row(i).measno)};
        if (several)
            cells << m_logic.row(i).patientName;
        // The date is stored as a day number and converted for display as dd.MM.yyyy.
        cells << date_of_day_number(m.d_m).toString(QStringLiteral("dd.MM.yyyy")) << m.time;
        const ParameterValues v = ParameterValuesOf(m);
        for (const int p : std::as_const(m_columns))
            cells << value_text(p, v[static_cast<std::size_t>(p)]);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (c >= m_fixedColumns) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (m_logic.marks().contains(m_columns.at(c - m_fixedColumns)))
                    item->setForeground(kMarked);
            }
            m_grid->setItem(i, c, item);
        }
    }
    for (int c = 0; c < m_fixedColumns; ++c)
        m_grid->resizeColumnToContents(c);
    for (int c = m_fixedColumns; c < m_grid->columnCount(); ++c)
        m_grid->setColumnWidth(c, static_cast<int>(std::min(36 * scale, 60.0)));
    // New items have no background, so the selection colours must be applied again.
    refreshSelectionColours();
    if (m_logic.count() > 0)
        m_grid->setCurrentCell(std::clamp(keep, 0, m_logic.count() - 1), 0);
}

void DataAnalysisWindow::refreshSelectionColours()
{
    // Every cell of an unselected row gets the default brush, so colour from a selection that was
    // cleared goes away too.
    for (int i = 0; i < m_grid->rowCount(); ++i)
        for (int c = 0; c < m_grid->columnCount(); ++c)
            if (QTableWidgetItem* item = m_grid->item(i, c))
                item->setBackground(m_logic.isSelected(i) ? QBrush(kSelected) : QBrush());
}

void DataAnalysisWindow::refreshRow()
{
    const int row = m_grid->currentRow();
    // A current row of -1, or one past the logic's count, clears the patient panel.
    if (row < 0 || row >= m_logic.count()) {
        m_patient->clear();
        m_details->clear();
        m_conditions->clear();
        return;
    }
    const TPatient& p = m_logic.patientOf(row);
    m_patient->setText(m_logic.row(row).patientName);
    const TParm& m = m_logic.row(row).parm;
    QStringList details;
    // An empty sex field shows "*"; otherwise the male flag chooses the word.
    const QString sex = p.sex.isEmpty() ? QStringLiteral("*")
        : (p.male ? translate("Male") : translate("Female"));
    details << translate("Gender") + QStringLiteral(": ") + sex;
    details << translate("Age") + QStringLiteral(": ") + QString::number(m_logic.ageAt(row));
    // Height and weight are looked up as of the measurement's date, not today.
    details << translate("Height") + QStringLiteral(": ") + QString::number(height_on(p, date_of_day_number(m.d_m)));
    details << translate("Weight") + QStringLiteral(": ") + QString::number(weight_on(p, date_of_day_number(m.d_m)));
    if (!p.diagnoz.trimmed().isEmpty())
        details << translate("Diagnosis") + QStringLiteral(": ") + p.diagnoz.trimmed();
    m_details->setText(details.join(QStringLiteral("    ")));
    m_conditions->setText(translate("Measurement conditions") + QStringLiteral(": ") + m.cond.trimmed());
    showOscillogram(row);
}

void DataAnalysisWindow::showOscillogram(int row)
{
    OscillogramAnalysis analysis;
    TParm analysed, recorded;
    // When the row cannot be analysed, an empty picture replaces the previous oscillogram.
    if (!m_logic.analyseRow(row, analysis, analysed, recorded)) {
        m_osc->setPicture(OscillogramPicture{});
        return;
    }
    // The picture combines the analysed oscillation and pressure series, the recorded oscillation
    // series and the row's stored measurement.
    m_osc->setPicture(oscillogram_picture(analysis, analysed.osc_series, analysed.press_series, recorded.osc_series,
                                          m_logic.row(row).parm));
}

void DataAnalysisWindow::refreshButtons()
{
    button(QStringLiteral("statistic"))->setEnabled(m_logic.protocolEnabled());
    button(QStringLiteral("graphs"))->setEnabled(m_logic.graphsEnabled());
    // The averaged protocol is offered only when the rows belong to one patient.
    button(QStringLiteral("averaged"))->setEnabled(!m_logic.severalPatients());
}

void DataAnalysisWindow::toggleCurrent()
{
    const int row = m_grid->currentRow();
    m_logic.toggleSelection(row);
    refreshSelectionColours();
}

void DataAnalysisWindow::deleteCurrent()
{
    const int row = m_grid->currentRow();
    // Nothing is deleted when no row is current, while daily averaging is on, or when the user
    // declines the question.
    if (row < 0 || m_logic.dailyAverage() || !ask_question(translate("Confirm deleting"), this))
        return;
    // The logic returns the row to make current afterwards; a negative value means there is none.
    const int next = m_logic.deleteMeasurement(row);
    fillGrid();
    if (next >= 0)
        m_grid->setCurrentCell(next, 0);
    // Deleting the last measurement closes the window.
    if (m_logic.count() == 0)
        close();
}

void DataAnalysisWindow::setDailyAverage(bool on)
{
    // A load failure is reported, but the grid and buttons are still rebuilt from whatever the
    // logic now holds.
    if (!m_logic.setDailyAverage(on, m_from->time(), m_till->time()))
        show_message(translate("Error loading data"), this);
    fillGrid();
    refreshButtons();
}

void DataAnalysisWindow::printStatistics()
{
    // Without statistics no report is built.
    const TStatArray& stat = m_logic.statistics();
    if (!stat.empty())
        preview_report(statistics_report(analysis_report_input(m_logic, m_session, m_opt), stat), this);
}

void DataAnalysisWindow::printDiagrams()
{
    const TStatArray& stat = m_logic.statistics();
    if (!stat.empty())
        preview_report(diagrams_report(analysis_report_input(m_logic, m_session, m_opt), stat), this);
}

void DataAnalysisWindow::openGraphs()
{
    const TStatArray& stat = m_logic.statistics();
    if (stat.empty())
        return;
    // The graphs window runs modally over the same logic; when it deleted any measurements, the
    // data is reloaded and the table rebuilt.
    GraphsWindow graphs(&m_db, m_opt, m_session, m_logic, this);
    graphs.exec();
    if (graphs.logic().deletedAny()) {
        m_logic.reload();
        fillGrid();
    }
}

void DataAnalysisWindow::openDistribution()
{
    const TStatArray& stat = m_logic.statistics();
    if (stat.empty())
        return;
    // The distribution window runs modally on the same logic; nothing is refreshed afterwards.
    DistributionWindow window(m_opt, m_session, m_logic, this);
    window.exec();
}

void DataAnalysisWindow::sendToExcel()
{
    // The spreadsheet export of the loaded measurements and their statistics plugs in here;
    // until it does, the button stays disabled.
}

bool DataAnalysisWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the grid from handling these keys itself; Ctrl+D matches only when
    // Control is the sole modifier.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            toggleCurrent();
            return true;
        }
        if (key->key() == Qt::Key_D && key->modifiers() == Qt::ControlModifier) {
            deleteCurrent();
            return true;
        }
    }
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                // A right press makes the row under the pointer current and toggles it, then
                // starts a drag measured in row heights (at least 1 pixel) within the viewport's
                // height.
                const int row = m_grid->rowAt(e->position().toPoint().y());
                if (row >= 0) {
                    m_grid->setCurrentCell(row, 0);
                    toggleCurrent();
                }
                // The drag starts even when the press is below the last row, so dragging back up
                // can still reach rows.
                m_drag.start(e->position().toPoint().y(), std::max(1, m_grid->verticalHeader()->defaultSectionSize()),
                             m_grid->viewport()->height());
                return true;
            }
        } else if (event->type() == QEvent::MouseMove && m_drag.active()) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The step from the drag is added to the current row; rows reached this way are
            // selected with selectRow rather than toggled, and a step that leaves the table is
            // ignored.
            const int step = m_drag.move(e->position().toPoint().y());
            const int row = m_grid->currentRow() + step;
            if (step != 0 && row >= 0 && row < m_logic.count()) {
                m_grid->setCurrentCell(row, 0);
                m_logic.selectRow(row);
                refreshSelectionColours();
            }
            // Every move during a drag is consumed so the grid's own mouse handling does not
            // change the selection.
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_drag.active()) {
            m_drag.stop();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataAnalysisWindow::closeEvent(QCloseEvent* event)
{
    // "Back" also leaves daily averaging.
    if (m_average->isChecked()) {
        // The blocker stops toggled, so unchecking on close does not run setDailyAverage and
        // reload the data.
        const QSignalBlocker block(m_average);
        m_average->setChecked(false);
    }
    m_logic.leave();
    // The close is accepted before closed is emitted, so receivers see a window that is closing.
    event->accept();
    emit closed();
}

} // namespace tv
