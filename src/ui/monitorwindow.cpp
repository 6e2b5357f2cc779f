/*
 * Shows a monitoring run held by MonitorWindowLogic as a channel grid, a results table ending in a
 * time row, up to three trend plots and a red alert window. Two paths lead to refresh: the logic's
 * changed signal, and a one-second timer that calls tick first. refresh rereads every value from
 * the logic and rebuilds the grid and results cells. Buttons, grid clicks and the Ctrl+R shortcut
 * only forward to logic methods, asking first where the action erases or resets. openSetup stops a
 * running run and shows a modal set-up dialog over the same run. Once closeEvent has run, refresh
 * does nothing.
 */
#include "ui/monitorwindow.h"

#include "core/translation.h"
#include "core/optiondata.h"
#include "screens/monitorsetuplogic.h"
#include "screens/monitorwindowlogic.h"
#include "ui/monitorsetupwindow.h"
#include "ui/questionwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tv {

namespace {

// Unpacks a 0xRRGGBB value: bits 16–23 are red, 8–15 green and 0–7 blue, so 0x00FF8000 gives (255,
// 128, 0); the top byte is dropped.
QColor rgb(uint32_t c)
{
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Cells are enabled but neither selectable nor editable, with black text over the given
// background, which defaults to the logic's white constant; the table takes ownership once the
// item is passed to setItem.
QTableWidgetItem* cell(const QString& text, uint32_t background = MonitorWindowLogic::kWhite)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(rgb(background));
    item->setForeground(Qt::black);
    return item;
}

} // namespace

// One trend: the current values of a parameter as a line with its points.
class MonitorTrendView : public QWidget
{
public:
    // The minimum size keeps the plot area positive after the margins that paintEvent cuts off (36
    // px left, 8 px top and right, 18 px bottom).
    explicit MonitorTrendView(QWidget* parent)
        : QWidget(parent)
    {
        setMinimumSize(200, 110);
    }
    // Only stores a copy and schedules a repaint; drawing happens in paintEvent.
    void setTrend(const MonitorWindowLogic::Trend& t)
    {
        m_trend = t;
        update();
    }

protected:
    // The margins reserve room for the max and min labels on the left and the first and last time
    // labels underneath. An empty series draws only the placeholder text. A flat series is widened
    // by 1 on each side, so every value 72 gives the range 71..73 with the line at mid-height, and
    // the division by max - min never meets zero.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QRect area = rect().adjusted(36, 8, -8, -18);
        const auto& v = m_trend.values;
        p.setPen(Qt::black);
        if (v.empty()) {
            p.drawText(rect(), Qt::AlignCenter, translate("No measurements yet"));
            return;
        }
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        double min = *lo, max = *hi;
        if (max - min < 1e-9) {
            min -= 1;
            max += 1;
        }
        p.drawText(QRect(0, area.top() - 6, 34, 14), Qt::AlignRight, QString::number(max, 'g', 4));
        p.drawText(QRect(0, area.bottom() - 8, 34, 14), Qt::AlignRight, QString::number(min, 'g', 4));
        // QStringList::value returns an empty string for an index out of range, so an empty time
        // list (indexes 0 and -1) draws no labels, and a single time appears at both ends.
        p.drawText(QRect(area.left(), area.bottom() + 2, area.width(), 14), Qt::AlignLeft, m_trend.times.value(0));
        p.drawText(QRect(area.left(), area.bottom() + 2, area.width(), 14), Qt::AlignRight,
                   m_trend.times.value(m_trend.times.size() - 1));
        const int n = static_cast<int>(v.size());
        auto at = [&](int i) {
            // Points are spread evenly across the width: with n = 5 and a width of 200, point 2
            // sits 100 px from the left. A single point is centred, which also avoids dividing by
            // n - 1 = 0. The min value maps to the bottom edge and the max to the top.
            const double x = n == 1 ? area.center().x() : area.left() + area.width() * i / double(n - 1);
            const double y = area.bottom() - (v[static_cast<size_t>(i)] - min) / (max - min) * area.height();
            return QPointF(x, y);
        };
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 160), 2));
        // The lines go first and the dots afterwards, so each dot is painted over the line ends
        // that meet it.
        for (int i = 1; i < n; ++i)
            p.drawLine(at(i - 1), at(i));
        p.setBrush(QColor(0, 0, 160));
        for (int i = 0; i < n; ++i)
            p.drawEllipse(at(i), 3, 3);
    }

private:
    MonitorWindowLogic::Trend m_trend;
};

// The red alert window: not modal, on top, with a sound when it appears.
class MonitorAlertWindow : public QDialog
{
public:
    // The window is a top-level child of the monitoring window that stays on top. Its buttons only
    // call the logic, so the captured logic reference has to stay valid for as long as the buttons
    // can be clicked.
    MonitorAlertWindow(MonitorWindowLogic& logic, QWidget* parent)
        : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint)
        , m_text(new QLabel(this))
    {
        setWindowTitle(translate("Alert"));
        setModal(false);
        setStyleSheet(QStringLiteral("QDialog{background:#d00000} QLabel{color:white;font-weight:bold}"));
        auto* v = new QVBoxLayout(this);
        QFont f = m_text->font();
        f.setPointSize(f.pointSize() + 3);
        m_text->setFont(f);
        v->addWidget(m_text);
        auto* h = new QHBoxLayout;
        auto* close = new QPushButton(translate("Close"), this);
        auto* now = new QPushButton(translate("Measure now"), this);
        h->addWidget(close);
        h->addWidget(now);
        v->addLayout(h);
        // Close only tells the logic. refreshMessages hides the window itself once the logic no
        // longer reports a visible alert.
        connect(close, &QPushButton::clicked, this, [&logic] { logic.closeAlert(); });
        connect(now, &QPushButton::clicked, this, [&logic] { logic.measureNow(); });
    }
    void setText(const QString& text) { m_text->setText(text); }

private:
    QLabel* m_text;
};

// The logic gets this window as its Qt parent, so it is deleted with the window. m_logic binds to
// *m_logicOwned, which works because m_logicOwned is declared and initialised first.
MonitorWindow::MonitorWindow(Tdbform& db, TOptionData& options, SecretStore* secrets, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_db(db)
    , m_opt(options)
    , m_secrets(secrets)
    , m_logicOwned(new MonitorWindowLogic(db, options, MonitorMeasurer::serial_ports(), {}, this))
    , m_logic(*m_logicOwned)
    , m_clock(new QLabel(this))
    , m_paused(new QLabel(translate("Paused"), this))
    , m_pressure(new QLabel(this))
    , m_hours(new QLabel(this))
    , m_minutes(new QLabel(this))
    , m_start(new QPushButton(translate("Start"), this))
    , m_stop(new QPushButton(translate("Stop"), this))
    , m_setLevel(new QPushButton(this))
    , m_grid(new QTableWidget(this))
    , m_results(new QTableWidget(this))
{
    // The logic is opened before anything reads from it; the refresh at the end of the constructor
    // is the first read.
    m_logic.open();
    setWindowTitle(translate("Monitoring"));
    setObjectName(QStringLiteral("monitorWindow"));
    resize(1100, 720);
    auto* v = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    QFont big = m_clock->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    m_clock->setFont(big);
    m_paused->setFont(big);
    m_paused->setStyleSheet(QStringLiteral("color:red"));
    m_pressure->setFont(big);
    top->addWidget(m_clock);
    top->addSpacing(20);
    top->addWidget(m_paused);
    top->addStretch();
    top->addWidget(m_pressure);
    top->addStretch();
    auto* settings = new QPushButton(translate("Settings"), this);
    auto* eraseLast = new QPushButton(translate("Erase last"), this);
    auto* eraseAll = new QPushButton(translate("Erase all"), this);
    auto* back = new QPushButton(translate("Back"), this);
    // eraseLast and eraseAll are not added here; they go into the level row below the grid.
    for (QPushButton* b : {m_start, m_stop, settings, back})
        top->addWidget(b);
    v->addLayout(top);

    // refreshGrid writes columns 0 to 8, and the click handler treats column 6 as the status
    // column, so the headings list sets how many of those columns exist.
    m_grid->setColumnCount(static_cast<int>(MonitorWindowLogic::gridHeadings().size()));
    m_grid->setHorizontalHeaderLabels(MonitorWindowLogic::gridHeadings());
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->setMinimumHeight(150);
    m_grid->setToolTip(translate("Click \"Status\" to switch a channel on or off"));
    v->addWidget(m_grid, 1);
    auto* hint = new QLabel(translate("Click \"Status\" to switch a channel on or off"), this);
    v->addWidget(hint);

    auto* lower = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(m_setLevel);
    levelRow->addWidget(m_hours);
    levelRow->addWidget(m_minutes);
    levelRow->addStretch();
    levelRow->addWidget(eraseLast);
    levelRow->addWidget(eraseAll);
    left->addLayout(levelRow);
    // Five columns: name, previous, latest, level and dynamics. refreshResults adds one more row
    // at the bottom for the times.
    m_results->setColumnCount(5);
    m_results->setHorizontalHeaderLabels(
        {translate("Results"), translate("Previous"), translate("Latest"), translate("Level"), translate("Dyn. (%)")});
    m_results->verticalHeader()->hide();
    m_results->verticalHeader()->setDefaultSectionSize(m_results->fontMetrics().height() + 6);
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    left->addWidget(m_results);
    lower->addLayout(left, 1);
    auto* graphs = new QVBoxLayout;
    // Each graph row sends its row number g, captured by value, along with the chosen index.
    // activated fires only on a user's choice, so the setCurrentIndex calls in refreshResults do
    // not loop back into chooseGraph.
    for (int g = 0; g < 3; ++g) {
        auto* row = new QHBoxLayout;
        m_graphChoices[static_cast<size_t>(g)] = new QComboBox(this);
        m_graphChoices[static_cast<size_t>(g)]->addItems(MonitorWindowLogic::graphChoices());
        m_trends[static_cast<size_t>(g)] = new MonitorTrendView(this);
        row->addWidget(m_graphChoices[static_cast<size_t>(g)], 0, Qt::AlignTop);
        row->addWidget(m_trends[static_cast<size_t>(g)], 1);
        graphs->addLayout(row);
        connect(m_graphChoices[static_cast<size_t>(g)], &QComboBox::activated, this,
                [this, g](int index) { m_logic.chooseGraph(g, index); });
    }
    lower->addLayout(graphs, 1);
    v->addLayout(lower, 4);

    connect(m_start, &QPushButton::clicked, this, [this] { m_logic.start(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_logic.stop(); });
    connect(settings, &QPushButton::clicked, this, &MonitorWindow::openSetup);
    connect(m_setLevel, &QPushButton::clicked, this, [this] { m_logic.setLevel(); });
    connect(eraseLast, &QPushButton::clicked, this, [this] { m_logic.eraseLast(); });
    // Erase all asks first; Erase last runs at once.
    connect(eraseAll, &QPushButton::clicked, this, [this] {
        if (ask_question(translate("Erase all values of this channel and switch it off?"), this))
            m_logic.eraseAll();
    });
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    // The second argument is true only for a click on the status column (6). Any non-empty text
    // the logic returns is shown to the user.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        const QString message = m_logic.clickRow(row, column == 6);
        if (!message.isEmpty())
            show_message(message, this);
    });
    // The reset has no button; Ctrl+R reaches it only after a question.
    auto* reset = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
    connect(reset, &QShortcut::activated, this, [this] {
        if (ask_question(translate("Reset all ten channels to their defaults (no patients, no alarm filters)?"), this))
            m_logic.resetAll();
    });
    // The timer keeps the clock and countdowns moving even when the logic emits no changed signal:
    // every 1000 ms it calls tick and then refresh.
    connect(&m_logic, &MonitorWindowLogic::changed, this, &MonitorWindow::refresh);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_logic.tick();
        refresh();
    });
    m_timer.start();
    refresh();
}

// Stopping the timer and cutting the logic's connections to this window means no changed signal
// can reach refresh while the base QWidget destructor deletes the children, the logic among them.
MonitorWindow::~MonitorWindow()
{
    m_timer.stop();
    disconnect(&m_logic, nullptr, this, nullptr);
}


// stopEnabled serves as the test for a running run, which is stopped before set-up. The set-up
// logic works on the same run object, and its saveSettings callback writes the options together
// with the secret store. exec blocks until the dialog closes; the refresh afterwards shows
// whatever set-up changed.
void MonitorWindow::openSetup()
{
    if (m_logic.stopEnabled())
        m_logic.stop();
    MonitorSetupLogic setup(m_db, m_opt, m_logic.run());
    setup.saveSettings = [this] { save_settings(m_opt, m_secrets); };
    MonitorSetupWindow window(setup, this);
    window.exec();
    refresh();
}

// The question is asked only when some channels are waiting to be resumed and the logic is paused;
// its %1 is filled with that count.
void MonitorWindow::offerResume()
{
    const int n = m_logic.channelsToResume();
    if (n > 0 && m_logic.paused() && ask_question(m_logic.resumeQuestion().arg(n), this))
        m_logic.resume();
}

// m_closing is set before back() so that any refresh it triggers, and any queued one, returns at
// once. QPointer makes the alert check false if that window is already gone. The close is always
// accepted.
void MonitorWindow::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    m_timer.stop();
    m_logic.back();
    if (m_alert)
        m_alert->close();
    event->accept();
}

void MonitorWindow::refresh()
{
    if (m_closing)
        return;
    m_clock->setText(m_logic.clockText());
    m_paused->setVisible(m_logic.paused());
    m_pressure->setText(m_logic.pressureText());
    m_start->setEnabled(m_logic.startEnabled());
    m_stop->setEnabled(m_logic.stopEnabled());
    m_setLevel->setText(m_logic.setLevelCaption());
    m_hours->setText(m_logic.elapsedHours());
    m_minutes->setText(m_logic.elapsedMinutes());
    refreshGrid();
    refreshResults();
    refreshMessages();
}

// Each pass sets the row count from the logic and replaces every item; setItem deletes the item it
// replaces. Columns 0–5 take the row background, column 6 is the status cell with its own colours,
// column 7 the bright or dim green circle, and column 8 the remaining text.
void MonitorWindow::refreshGrid()
{
    const auto rows = m_logic.gridRows();
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<size_t>(r)];
        const QStringList texts{row.number, row.name, row.interval, row.stopMode, row.alarm, row.timeToStart};
        for (int c = 0; c < texts.size(); ++c)
            m_grid->setItem(r, c, cell(texts.at(c), row.background));
        // This recolours the countdown cell just created in column 5 with the waiting-alert
        // colour.
        if (row.timeOrange)
            m_grid->item(r, 5)->setBackground(rgb(MonitorWindowLogic::kWaitingAlert));
        QTableWidgetItem* status = cell(row.status, row.statusBackground);
        status->setForeground(rgb(row.statusText));
        status->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(r, 6, status);
        QTableWidgetItem* circle = cell(QStringLiteral("●"), row.background);
        circle->setForeground(row.circleBright ? QColor(0, 230, 0) : QColor(0, 110, 0));
        circle->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(r, 7, circle);
        m_grid->setItem(r, 8, cell(row.left, row.background));
    }
}

void MonitorWindow::refreshResults()
{
    m_results->setVisible(m_logic.resultsShown());
    const auto rows = m_logic.resultRows();
    // One row more than the logic's result rows: with 4 result rows, rows 0–3 hold data and row 4
    // holds the times.
    m_results->setRowCount(static_cast<int>(rows.size()) + 1);
    auto valueCell = [](const MonitorWindowLogic::ResultCell& c) {
        // A positive arrow value appends an up triangle, a negative one a down triangle, and zero
        // appends nothing.
        const QString arrow = c.arrow > 0 ? QStringLiteral(" ▲") : c.arrow < 0 ? QStringLiteral(" ▼") : QString();
        QTableWidgetItem* item = cell(c.text + arrow, c.background);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return item;
    };
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<size_t>(r)];
        m_results->setItem(r, 0, cell(row.name));
        m_results->setItem(r, 1, valueCell(row.previous));
        m_results->setItem(r, 2, valueCell(row.latest));
        m_results->setItem(r, 3, cell(row.level, MonitorWindowLogic::kLevel));
        m_results->setItem(r, 4, cell(row.dynamics));
    }
    // Entries 0–3 of timeRow go to columns 1–4, so it must supply at least four. Entry 2 lands in
    // the level column and gets the level colour, matching the data rows above.
    const auto times = m_logic.timeRow();
    const int last = static_cast<int>(rows.size());
    m_results->setItem(last, 0, cell(translate("Time")));
    for (int c = 0; c < 4; ++c)
        m_results->setItem(last, c + 1, cell(times[static_cast<size_t>(c)], c == 2 ? MonitorWindowLogic::kLevel
                                                                                 : MonitorWindowLogic::kWhite));
    const auto trends = m_logic.trends();
    for (int g = 0; g < 3; ++g) {
        // A plot and its combo show only when trends are on and the logic returned a trend for
        // that slot; two trends leave the third slot hidden. The combo is then set to that trend's
        // parameter.
        const bool shown = m_logic.trendsShown() && g < static_cast<int>(trends.size());
        m_trends[static_cast<size_t>(g)]->setVisible(shown);
        m_graphChoices[static_cast<size_t>(g)]->setVisible(shown);
        if (shown) {
            m_trends[static_cast<size_t>(g)]->setTrend(trends[static_cast<size_t>(g)]);
            m_graphChoices[static_cast<size_t>(g)]->setCurrentIndex(trends[static_cast<size_t>(g)].parameter);
        }
    }
}

void MonitorWindow::refreshMessages()
{
    const AlertNote& a = m_logic.alert();
    if (a.visible) {
        // fresh is true when the alert window does not exist yet or is hidden. Only then is it
        // shown, raised and the beep played, so the sound comes once per appearance and not on
        // every one-second refresh that updates the text.
        const bool fresh = !m_alert || !m_alert->isVisible();
        if (!m_alert)
            m_alert = new MonitorAlertWindow(m_logic, this);
        // The channel is shown counting from 1, and carriage returns are removed from the
        // information text.
        m_alert->setText(translate("Alert on device:") + QLatin1Char(' ') + QString::number(a.channel + 1) + QLatin1Char('\n')
                         + translate("Patient:") + QLatin1Char(' ') + a.patient + QLatin1Char('\n')
                         + translate("Information:") + QLatin1Char(' ')
                         + m_logic.alertInformation().remove(QLatin1Char('\r')));
        if (fresh) {
            m_alert->show();
            m_alert->raise();
            QApplication::beep();
        }
    } else if (m_alert && m_alert->isVisible()) {
        m_alert->hide();
    }
    const InformationNote& info = m_logic.information();
    // The guard lets only one information box wait at a time. closeInformation runs at once so the
    // logic stops reporting the note. The modal message runs later, through a queued call, instead
    // of inside refresh, which runs from the timer or from the changed signal. The flag is cleared
    // only after that box closes.
    if (info.visible && !m_informationShown) {
        m_informationShown = true;
        const QString text = info.patient + QLatin1Char('\n') + translate("Проведено") + QLatin1Char(' ')
                             + QString::number(info.planned) + QLatin1Char(' ') + translate("изм.");
        m_logic.closeInformation();
        QMetaObject::invokeMethod(this, [this, text] {
            show_message(text, this);
            m_informationShown = false;
        }, Qt::QueuedConnection);
    }
}

} // namespace tv
