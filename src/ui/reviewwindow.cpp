/*
 * Shows one patient's measurements: a table of all rows, and an analysis page with the current
 * measurement's oscillogram, results, corrections and texts. ReviewLogic holds the state (current
 * measurement, averaging selection, marker edit), and every button, key and box calls into it and
 * then into refresh. refresh rebuilds the header, table, results, chart, buttons and texts from
 * the logic. open or openFresh fills the window for a patient. m_busy and m_closeRequested keep a
 * recompute of all rows from being cut off mid-row, and closing commits pending texts before the
 * logic closes.
 */
#include "ui/reviewwindow.h"

#include "analysis/parametertable.h"
#include "core/datetext.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "report/oscillogrampicture.h"
#include "screens/reviewdisplay.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"
#include "ui/actioncolumn.h"
#include "ui/correctionpanels.h"
#include "ui/oscillogramview.h"
#include "ui/playbackpanel.h"
#include "ui/protocolwindows.h"
#include "ui/progresswindow.h"
#include "ui/questionwindow.h"
#include "ui/reviewtextlists.h"
#include "ui/signalimportwindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

namespace {

const QColor kSelectedRow(0, 255, 0);  // lime: the measurement is in the averaging selection
// Red for systolic and diastolic values corrected by hand, used in the table and in the results.
const QColor kCorrected(230, 0, 0);

// Column order of the measurement table; ColCount gives the column count and must stay last.
enum ListColumn { ColNumber, ColDate, ColTime, ColSbp, ColDbp, ColHr, ColConditions, ColVersion, ColCount };

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    // Cells can be selected but not edited, whatever the table's edit triggers are.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QString number_or_star(int value)
{
    // Zero shows as a star, so a stored height of 0 reads "*"; every other value, negative ones
    // included, is printed as a number.
    return value == 0 ? QStringLiteral("*") : QString::number(value);
}

}  // namespace

ReviewWindow::ReviewWindow(Tdbform& db, TOptionData& options, WorkstationSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_logic(std::make_unique<ReviewLogic>(db, options, session))
    , m_session(session)
    , m_opt(options)
    , m_blink(new QTimer(this))
{
    setObjectName(QStringLiteral("TAVCompute"));
    setWindowTitle(translate("Results"));
    // With WA_DeleteOnClose off, closing does not destroy the window or its logic.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1100, 720);

    auto* v = new QVBoxLayout(this);
    // buildHeader and the page builders set the member pointers that refresh and button rely on,
    // so they must run before any refresh.
    v->addWidget(buildHeader());
    m_pages = new QTabWidget(this);
    m_pages->addTab(buildListPage(), translate("Results table"));
    m_pages->addTab(buildAnalysisPage(), translate("Signal analysis"));
    v->addWidget(m_pages, 1);

    auto* bottom = new QHBoxLayout;
    auto* protocol = new QPushButton(translate("Protocol"), this);
    // The shown measurement's protocol, or the averaged one of the selection.
    connect(protocol, &QPushButton::clicked, this,
            [this] { preview_review_protocol(*m_logic, m_session, m_opt, this); });
    // Every bottom button is stored by name so that button and refreshButtons can reach it.
    m_buttons[QStringLiteral("protocol")] = protocol;
    auto* back = new QPushButton(translate("Back"), this);
    m_buttons[QStringLiteral("back")] = back;
    auto* queue = new QPushButton(translate("Передать данные"), this);
    m_buttons[QStringLiteral("queue")] = queue;
    auto* measure = new QPushButton(translate("Measure"), this);
    m_buttons[QStringLiteral("measure")] = measure;
    bottom->addWidget(queue);
    bottom->addStretch();
    bottom->addWidget(measure);
    bottom->addWidget(protocol);
    bottom->addWidget(back);
    v->addLayout(bottom);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    connect(queue, &QPushButton::clicked, this, [this] {
        const ReviewLogic::Queued q = m_logic->putToQueue();
        // A queued result's message is shown as given; a refusal's message is translated first.
        show_message(q.queued ? q.message : translate(q.message), this);
    });
    // The main window starts the measurement once the review has closed.
    connect(measure, &QPushButton::clicked, this, [this] {
        const QString id = m_session.patient.id;
        // close returns false while a recompute runs (closeEvent ignores the close), and then no
        // measurement is requested.
        if (close())
            emit measureRequested(id);
    });
    // Switching pages by hand runs onPageChanged; the code's own page switches block this signal.
    connect(m_pages, &QTabWidget::currentChanged, this, &ReviewWindow::onPageChanged);

    // The missing-card line blinks, as a reminder that the indices need the card's data.
    m_blink->setInterval(600);
    connect(m_blink, &QTimer::timeout, this, [this] {
        // Each tick swaps the text between red and transparent, so the line shows and hides for
        // 600 ms each while the card is incomplete.
        m_missingCard->setStyleSheet(m_missingCard->styleSheet().contains(QLatin1String("transparent"))
                                         ? QStringLiteral("color: red; font-weight: bold")
                                         : QStringLiteral("color: transparent; font-weight: bold"));
    });

    // Right and Left move through the measurements while the analysis page is on show (the
    // table page keeps its arrows); text boxes keep theirs.
    m_nextKey = new QShortcut(QKeySequence(Qt::Key_Right), this);
    m_priorKey = new QShortcut(QKeySequence(Qt::Key_Left), this);
    // The keys run the navigation buttons' own handlers, which commit pending texts before moving;
    // refreshButtons turns the shortcuts off on the table page.
    connect(m_nextKey, &QShortcut::activated, this, [this] { button(QStringLiteral("next"))->click(); });
    connect(m_priorKey, &QShortcut::activated, this, [this] { button(QStringLiteral("prior"))->click(); });
    // The graph menu from the keyboard, where it always opened.
    auto* graphMenu = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_G), this);
    // popup takes screen coordinates, so the keyboard menu appears at a fixed point on the screen,
    // not relative to the chart.
    connect(graphMenu, &QShortcut::activated, this, [this] { m_chartMenu->popup(QPoint(400, 300)); });
    auto* import = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_I), this);
    connect(import, &QShortcut::activated, this, [this] {
        // Only a direct child is looked up, so repeating the shortcut raises the existing import
        // window instead of creating another.
        auto* window = findChild<SignalImportWindow*>(QString(), Qt::FindDirectChildrenOnly);
        if (!window)
            window = new SignalImportWindow(m_opt.programFolder, this);
        window->show();
        window->raise();
    });
}

ReviewWindow::~ReviewWindow() = default;

QWidget* ReviewWindow::buildHeader()
{
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    auto* who = new QVBoxLayout;
    m_patient = new QLabel(header);
    m_patient->setObjectName(QStringLiteral("patientName"));
    QFont bold = m_patient->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_patient->setFont(bold);
    m_body = new QLabel(header);
    m_missingCard = new QLabel(translate("*Please input missing patient card data - weight, height, sex and birth date"), header);
    m_missingCard->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    m_missingCard->hide();
    who->addWidget(m_patient);
    who->addWidget(m_body);
    who->addWidget(m_missingCard);
    m_advice = new QLabel(header);
    m_advice->setObjectName(QStringLiteral("advice"));
    m_advice->setStyleSheet(QStringLiteral("color: #b00000; background: #fff0c0; padding: 4px"));
    m_advice->hide();
    who->addWidget(m_advice);
    h->addLayout(who, 1);
    m_critical = new QLabel(translate("Critical "), header);
    m_critical->setStyleSheet(QStringLiteral("color: white; background: #d00000; font-weight: bold; padding: 4px"));
    m_critical->hide();
    h->addWidget(m_critical);
    auto* sets = new QVBoxLayout;
    sets->addWidget(new QLabel(translate("Normative set"), header));
    m_normativeSet = new QComboBox(header);
    m_normativeSet->setObjectName(QStringLiteral("normativeSet"));
    m_normativeSet->setMinimumWidth(200);
    sets->addWidget(m_normativeSet);
    // The chosen set goes to the logic, and refresh then rebuilds every view with it.
    connect(m_normativeSet, &QComboBox::activated, this, [this](int index) {
        m_logic->chooseNormativeSet(index);
        refresh();
    });
    h->addLayout(sets);
    return header;
}

QWidget* ReviewWindow::buildListPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    // The table starts with no rows; refreshList sizes it to the session's measurements.
    m_list = new QTableWidget(0, ColCount, page);
    m_list->setObjectName(QStringLiteral("measurementList"));
    m_list->setHorizontalHeaderLabels({translate("No."), translate("Date"), translate("Time"), translate("SBP"),
                                       translate("DBP"), translate("HR"), translate("Conditions"),
                                       translate("Program version")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(ColConditions, QHeaderView::Stretch);
    v->addWidget(m_list);
    m_empty = new QLabel(translate("No measurements"), page);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    v->addWidget(m_empty);
    // A double click (or Enter) shows the row's measurement with its oscillogram.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { showMeasurement(row + 1); });
    // WidgetShortcut limits Return to the table while it has focus, so Return in the date and time
    // boxes reaches their own handlers.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { showMeasurement(m_list->currentRow() + 1); });
    return page;
}

QWidget* ReviewWindow::buildAnalysisPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* split = new QSplitter(Qt::Horizontal, page);
    m_chart = new OscillogramView(split);
    // StrongFocus lets the chart take keyboard focus by click or by tab.
    m_chart->setFocusPolicy(Qt::StrongFocus);
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_chart, &QWidget::customContextMenuRequested, this, &ReviewWindow::showChartMenu);
    split->addWidget(m_chart);
    split->addWidget(buildResultsPanel(split));
    // The chart gets three parts of any extra width to the panel's two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({640, 420});
    v->addWidget(split, 1);
    m_playback = new PlaybackPanel(page);
    v->addWidget(m_playback);

    auto* nav = new QHBoxLayout;
    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {"first", "|<", TV_TR_NOOP("First measurement")},
        {"prior", "<", TV_TR_NOOP("Prior measurement (Left arrow)")},
        {"next", ">", TV_TR_NOOP("Next measurement (Right arrow)")},
        {"last", ">|", TV_TR_NOOP("Last measurement")},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), page);
        button->setToolTip(translate(b.tip));
        button->setFixedWidth(44);
        // NoFocus leaves the focus in a text box while navigating, which is why each move calls
        // commitPending instead of waiting for editingFinished.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons[QString::fromLatin1(b.name)] = button;
        nav->addWidget(button);
        // The position label sits between prior and next, giving |<  <  n of m  >  >|.
        if (QLatin1String(b.name) == QLatin1String("prior")) {
            m_position = new QLabel(page);
            m_position->setObjectName(QStringLiteral("position"));
            m_position->setAlignment(Qt::AlignCenter);
            m_position->setMinimumWidth(90);
            nav->addWidget(m_position);
        }
    }
    connect(button(QStringLiteral("first")), &QPushButton::clicked, this, [this] {
        // Each move commits typed texts to the row being left, then moves in the logic, then
        // refreshes.
        m_texts->commitPending();
        m_logic->first();
        refresh();
    });
    connect(button(QStringLiteral("prior")), &QPushButton::clicked, this, [this] {
        m_texts->commitPending();
        m_logic->prior();
        refresh();
    });
    connect(button(QStringLiteral("next")), &QPushButton::clicked, this, [this] {
        m_texts->commitPending();
        m_logic->next();
        refresh();
    });
    connect(button(QStringLiteral("last")), &QPushButton::clicked, this, [this] {
        m_texts->commitPending();
        m_logic->last();
        refresh();
    });
    auto* play = addButton(QStringLiteral("play"), translate("Play"), page);
    play->setToolTip(translate("Play the oscillation back as it was recorded"));
    connect(play, &QPushButton::clicked, this, &ReviewWindow::togglePlayback);
    nav->addWidget(play);
    nav->addStretch();

    auto* correct = addButton(QStringLiteral("correct"), translate("Ручная коррекция АД"), page);
    correct->setToolTip(translate("Move a marker with a click on the oscillogram"));
    // No correction panel opens while a recompute runs.
    connect(correct, &QPushButton::clicked, this, [this] { if (!m_busy) m_corrections->openCorrection(); });
    nav->addWidget(correct);
    auto* manual = addButton(QStringLiteral("manual"), translate("Manual BP and HR input"), page);
    connect(manual, &QPushButton::clicked, this, [this] { if (!m_busy) m_corrections->openManualInput(); });
    nav->addWidget(manual);
    auto* recompute = new QPushButton(translate("Recompute"), page);
    auto* menu = new QMenu(recompute);
    connect(menu->addAction(translate("Пересчет этого измерения")), &QAction::triggered, this,
            &ReviewWindow::recomputeShown);
    connect(menu->addAction(translate("Пересчет всех измерений")), &QAction::triggered, this,
            &ReviewWindow::recomputeAll);
    recompute->setMenu(menu);
    m_buttons[QStringLiteral("recompute")] = recompute;
    auto* remove = new QPushButton(translate("Delete"), page);
    m_buttons[QStringLiteral("delete")] = remove;
    connect(remove, &QPushButton::clicked, this, &ReviewWindow::deleteShown);
    nav->addWidget(recompute);
    nav->addWidget(remove);
    v->addLayout(nav);
    m_texts = new ReviewTextLists(*m_logic, page);
    v->addWidget(m_texts);

    // A click on the oscillogram passes its time in seconds to the correction panels' pick.
    connect(m_chart, &OscillogramView::timeClicked, this, [this](double seconds) { m_corrections->pick(seconds); });
    m_chartMenu = new QMenu(this);
    connect(m_chartMenu->addAction(translate("Ручная коррекция АД")), &QAction::triggered, this,
            [this] { button(QStringLiteral("correct"))->click(); });
    m_chartMenu->addSeparator();
    const struct {
        OscillogramLayer layer;
        const char* caption;
    } layers[] = {
        {LayerTransformed, TV_TR_NOOP("Transformed oscillogram")},
        {LayerPrimary, TV_TR_NOOP("Primary oscillogram")},
        {LayerHighPassed, TV_TR_NOOP("High-pass oscillogram")},
        {LayerEnvelopes, TV_TR_NOOP("Envelopes")},
        {LayerPeaksFeet, TV_TR_NOOP("Maxima and minima")},
        {LayerMarkers, TV_TR_NOOP("Markers")},
        {LayerPressure, TV_TR_NOOP("Cuff pressure trend")},
    };
    for (const auto& l : layers) {
        QAction* a = m_chartMenu->addAction(translate(l.caption));
        a->setCheckable(true);
        // Each layer entry starts checked when the chart's current layer mask contains it;
        // toggling it changes only that layer.
        a->setChecked(m_chart->view().layers & l.layer);
        const OscillogramLayer layer = l.layer;
        connect(a, &QAction::toggled, this, [this, layer](bool on) { m_chart->setLayerShown(layer, on); });
    }
    m_chartMenu->addSeparator();
    connect(m_chartMenu->addAction(translate("Whole record")), &QAction::triggered, this,
            [this] { m_chart->setView(ChartView{0, 0, m_chart->view().layers}); });
    return page;
}

QWidget* ReviewWindow::buildResultsPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    m_pressure = new QLabel(panel);
    m_pressure->setObjectName(QStringLiteral("pressure"));
    QFont big = m_pressure->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    m_pressure->setFont(big);
    m_pressure->setTextFormat(Qt::RichText);
    m_rate = new QLabel(panel);
    m_rate->setTextFormat(Qt::RichText);
    QFont mid = m_rate->font();
    mid.setPointSize(mid.pointSize() + 2);
    mid.setBold(true);
    m_rate->setFont(mid);
    m_version = new QLabel(panel);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setStyleSheet(QStringLiteral("color: #505050"));
    m_assessment = new QLabel(panel);
    m_assessment->setWordWrap(true);
    m_amplitude = new QLabel(panel);
    // The amplitude label stays hidden until refreshResults finds it wanted.
    m_amplitude->hide();
    // The measurement's date and time; Enter in a box writes the typed value to the row.
    auto* when = new QHBoxLayout;
    m_date = new QLineEdit(panel);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setMaximumWidth(100);
    m_time = new QLineEdit(panel);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setMaximumWidth(60);
    when->addWidget(m_date);
    when->addWidget(m_time);
    when->addStretch();
    v->addLayout(when);
    // refresh runs before the message, so a refused date is already replaced by the stored one
    // when the message appears.
    connect(m_date, &QLineEdit::returnPressed, this, [this] {
        const QString problem = m_logic->commitDate(m_date->text());
        refresh();
        if (!problem.isEmpty())
            show_message(translate(problem), this);
    });
    connect(m_time, &QLineEdit::returnPressed, this, [this] {
        const QString problem = m_logic->commitTime(m_time->text());
        refresh();
        if (!problem.isEmpty())
            show_message(translate(problem), this);
    });
    v->addWidget(m_pressure);
    v->addWidget(m_rate);
    v->addWidget(m_version);
    v->addWidget(m_assessment);
    v->addWidget(m_amplitude);
    auto* average = new QHBoxLayout;
    m_averageSquare = new QPushButton(panel);
    m_averageSquare->setObjectName(QStringLiteral("averageSquare"));
    m_averageSquare->setFixedSize(20, 20);
    m_averageSquare->setToolTip(translate("Include this measurement in the averaged protocol"));
    m_averageLabel = new QLabel(panel);
    auto* clear = new QPushButton(translate("Clear selection"), panel);
    m_buttons[QStringLiteral("clearSelection")] = clear;
    average->addWidget(m_averageSquare);
    average->addWidget(m_averageLabel, 1);
    average->addWidget(clear);
    v->addLayout(average);
    connect(m_averageSquare, &QPushButton::clicked, this, [this] {
        m_logic->toggleAverage();
        refresh();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_logic->clearSelection();
        refresh();
    });
    // Correction changes trigger a full refresh; a moved cursor only redraws the chart.
    m_corrections = new CorrectionPanels(*m_logic, panel);
    connect(m_corrections, &CorrectionPanels::recordChanged, this, &ReviewWindow::refresh);
    connect(m_corrections, &CorrectionPanels::cursorChanged, this, &ReviewWindow::refreshChart);
    v->addWidget(m_corrections);

    // One row per parameter, with row i matching Parameter(i) and the k-constants that
    // refreshResults compares against.
    m_results = new QTableWidget(kParameterCount, 4, panel);
    m_results->setObjectName(QStringLiteral("results"));
    m_results->setHorizontalHeaderLabels(
        {translate("Parameter"), translate("Value"), translate("Unit"), translate("Assessment")});
    m_results->verticalHeader()->hide();
    // Rows are one text line plus 4 pixels high, so more parameters fit in the panel.
    m_results->verticalHeader()->setDefaultSectionSize(m_results->fontMetrics().height() + 4);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_results->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_results->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_results->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    const auto text = [](std::string_view v) {
        // Parameter texts are UTF-8 views, trimmed before lookup in the translation catalogue.
        return translate(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())).trimmed());
    };
    for (int i = 0; i < kParameterCount; ++i) {
        const ParameterInfo& p = Parameter(i);
        // The short title fits the panel; the full name is the tool tip.
        QTableWidgetItem* name = cell(text(p.column), Qt::AlignLeft);
        name->setToolTip(text(p.name));
        m_results->setItem(i, 0, name);
        // The value and assessment columns start empty; refreshResults fills them.
        m_results->setItem(i, 1, cell(QString(), Qt::AlignRight));
        m_results->setItem(i, 2, cell(text(p.unit), Qt::AlignLeft));
        m_results->setItem(i, 3, cell(QString(), Qt::AlignLeft));
    }
    v->addWidget(m_results, 1);
    return panel;
}

QPushButton* ReviewWindow::addButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Every named button goes into m_buttons, where button looks it up.
    m_buttons[name] = b;
    return b;
}

OpenFreshResult ReviewWindow::openFresh(FreshMeasurement fresh, const std::function<void(const TParm&)>& handOver)
{
    const OpenFreshResult r = m_logic->openFresh(std::move(fresh), handOver);
    // When the logic asks to close, nothing is rebuilt and the caller gets the result to act on.
    if (r.close)
        return r;
    // The selection is set aside and the list files are reloaded before anything is shown, the
    // same steps that open takes.
    m_logic->setSelectionAside();
    m_logic->loadListFiles();
    m_freshName = r.patientName;
    m_freshNavigation = r.navigation;
    m_advice->setText(r.advice.join(QLatin1Char('\n')));
    m_advice->setVisible(!r.advice.isEmpty());
    // Signals are blocked so this page switch does not run onPageChanged, which would ask to save
    // or move the current row.
    m_pages->blockSignals(true);
    m_pages->setCurrentIndex(1);
    m_pages->blockSignals(false);
    refresh();
    // Messages are shown after refresh, so the measurement they concern is already on screen
    // behind them.
    for (const QString& message : r.messages)
        show_message(translate(message), this);
    return r;
}

bool ReviewWindow::open()
{
    // The result of openPatient is returned, but the window is filled in either case.
    const bool ok = m_logic->openPatient();
    m_logic->setSelectionAside();
    m_logic->loadListFiles();
    m_texts->fill();
    m_pages->blockSignals(true);
    // A patient with measurements opens on the analysis page, one without measurements on the
    // table page.
    m_pages->setCurrentIndex(m_logic->count() > 0 ? 1 : 0);
    m_pages->blockSignals(false);
    refresh();
    return ok;
}

QPushButton* ReviewWindow::button(const QString& name) const
{
    const auto it = m_buttons.find(name);
    // A name missing from m_buttons is passed on to the correction panels, so both share one set
    // of button names.
    return it != m_buttons.end() ? it->second : m_corrections->button(name);
}

QString ReviewWindow::positionText() const { return m_position->text(); }
QString ReviewWindow::versionText() const { return m_version->text(); }
QString ReviewWindow::pressureText() const { return m_pressure->text(); }
bool ReviewWindow::onListPage() const { return m_pages->currentIndex() == 0; }

void ReviewWindow::showMeasurement(int n)
{
    // A number the logic refuses leaves the page and the shown measurement unchanged.
    if (!m_logic->moveTo(n))
        return;
    m_pages->blockSignals(true);
    m_pages->setCurrentIndex(1);
    m_pages->blockSignals(false);
    refresh();
}

void ReviewWindow::onPageChanged(int page)
{
    if (page == 0) {
        // Leaving the analysis page: an open correction is dropped, a change is saved on Yes.
        stopPlayback();
        m_corrections->closeAll();
        // The question is asked only when the logic reports unsaved changes; leaveAnalysisPage
        // runs anyway, with save false when nothing was asked or the answer was No.
        const bool ask = m_logic->saveQuestionNeeded();
        const bool save = ask && ask_question(translate(ReviewLogic::save_question()), this);
        if (!m_logic->leaveAnalysisPage(save))
            show_message(translate("Error writing"), this);
    }
    if (page == 1) {
        // The table's row becomes the shown measurement.
        const int row = m_list->currentRow();
        // row + 1 is compared with the 1-based current measurement, so an unchanged row does not
        // move the logic.
        if (row >= 0 && row + 1 != m_logic->current())
            m_logic->moveTo(row + 1);
    }
    // refresh runs for either page and also turns the arrow shortcuts on or off for the new page.
    refresh();
}

void ReviewWindow::togglePlayback()
{
    // The panel's visibility stands for a running playback, so the same button starts and stops
    // it.
    if (m_playback->isVisible()) {
        stopPlayback();
        return;
    }
    const TTrend& osc = m_logic->record().osc_series;
    // Nothing plays with no measurement shown or an empty oscillation series.
    if (m_logic->current() < 1 || osc.Count <= 0)
        return;
    // The count is clamped to the samples actually stored, so a Count of 5000 with 4800 samples
    // plays 4800.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(osc.Count, static_cast<std::int64_t>(osc.Data.size())));
    m_playback->play(std::vector<std::int32_t>(osc.Data.begin(), osc.Data.begin() + static_cast<std::ptrdiff_t>(n)),
                     m_chart->picture().samplesPerSecond);
    // m_playedNumber ties the playback to this measurement, and refresh stops it once another one
    // is shown.
    m_playedNumber = m_logic->current();
    button(QStringLiteral("play"))->setText(translate("Stop"));
}

void ReviewWindow::stopPlayback()
{
    m_playback->stop();
    // 0 means no playback, because measurements count from 1.
    m_playedNumber = 0;
    button(QStringLiteral("play"))->setText(translate("Play"));
}

void ReviewWindow::refresh()
{
    // The playback belongs to the measurement it started on.
    if (m_playedNumber != 0 && m_playedNumber != m_logic->current())
        stopPlayback();
    // Moving on ends a correction in progress (the logic drops it with the measurement).
    if (!m_logic->markerEdit().open)
        m_corrections->correctionPanel()->hide();
    refreshHeader();
    refreshList();
    refreshResults();
    refreshChart();
    refreshButtons();
    m_texts->fill();
    const bool averaged = m_logic->averaged();
    // The square's colour mirrors whether the shown measurement is in the averaging selection.
    m_averageSquare->setStyleSheet(averaged ? QStringLiteral("background: #00ff00; border: 1px solid #404040")
                                            : QStringLiteral("background: white; border: 1px solid #404040"));
    // The count stays out of the catalogue: "Average  " is translated, " (n)" follows it.
    const QString label = m_logic->averageLabel();
    const QString base = QStringLiteral("Average  ");
    // The first base.size() characters of the logic's label are replaced by the translation:
    // "Average  (3)" keeps "(3)" after the translated word.
    m_averageLabel->setText(translate(base) + label.mid(base.size()));
}

void ReviewWindow::refreshHeader()
{
    const TPatient& p = m_session.patient;
    const ReviewView& view = m_logic->view();
    // The fresh measurement's name stands in for the patient's only while that measurement is not
    // in the list.
    m_patient->setText(m_logic->freshUnlisted() && !m_freshName.isEmpty() ? translate(m_freshName) : p.namp);
    QStringList body;
    // Age, height and weight come from the view and appear only when there are measurements; sex
    // is always shown.
    if (m_logic->count() > 0) {
        body << translate("Age") + QStringLiteral(": ") + QString::number(view.ageYears) + QLatin1Char(' ')
                    + translate("y.") + QLatin1Char(' ') + QString::number(view.ageMonths) + QLatin1Char(' ')
                    + translate("m.");
        body << translate("Height") + QStringLiteral(": ") + number_or_star(view.height) + QLatin1Char(' ') + translate("cm");
        // Weight keeps four significant digits, so 81.256 reads 81.26; a weight of 0 or less reads
        // "*".
        body << translate("Weight") + QStringLiteral(": ")
                    + (view.weight > 0 ? QString::number(view.weight, 'g', 4) : QStringLiteral("*")) + QLatin1Char(' ')
                    + translate("kg");
    }
    body << translate("Sex") + QStringLiteral(": ") + (p.sex.isEmpty() ? QStringLiteral("*") : p.sex);
    m_body->setText(body.join(QStringLiteral("    ")));
    const bool missing = view.cardIncomplete;
    m_missingCard->setVisible(missing);
    // The timer starts once and keeps running across refreshes until the card is complete.
    if (missing && !m_blink->isActive())
        m_blink->start();
    else if (!missing)
        m_blink->stop();
    m_critical->setVisible(view.critical);
    const QStringList sets = m_logic->normativeSets();
    QStringList offered;
    for (int i = 0; i < m_normativeSet->count(); ++i)
        offered << m_normativeSet->itemText(i);
    // The combo box is refilled only when the set names change, so repeated refreshes keep the
    // existing items.
    if (offered != sets) {
        m_normativeSet->clear();
        m_normativeSet->addItems(sets);
    }
    m_normativeSet->setCurrentIndex(m_logic->currentNormativeSet());
    // Disabled while a recompute runs or when there are no sets to choose.
    m_normativeSet->setEnabled(!m_busy && !sets.isEmpty());
}

void ReviewWindow::refreshList()
{
    const QList<TParm>& rows = m_session.measurements;
    // The table is rebuilt from the session's measurements on every refresh, row r showing
    // measurement r + 1.
    m_list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TParm& m = rows.at(r);
        auto* number = cell(QString::number(r + 1));
        // Rows in the averaging selection get a lime number cell.
        if (m_logic->rowAveraged(r + 1))
            number->setBackground(kSelectedRow);
        m_list->setItem(r, ColNumber, number);
        m_list->setItem(r, ColDate, cell(date_text(date_of_day_number(m.d_m))));
        m_list->setItem(r, ColTime, cell(m.time));
        m_list->setItem(r, ColSbp, cell(number_or_star(m.maxk)));
        m_list->setItem(r, ColDbp, cell(number_or_star(m.mink)));
        m_list->setItem(r, ColHr, cell(number_or_star(m.m_p)));
        m_list->setItem(r, ColConditions, cell(m.cond, Qt::AlignLeft));
        m_list->setItem(r, ColVersion, cell(m.sw_version));
        // A row with prz_k set shows its SBP and DBP cells in the corrected red.
        if (m.prz_k)
            for (const int c : {ColSbp, ColDbp})
                m_list->item(r, c)->setForeground(kCorrected);
    }
    m_list->resizeColumnsToContents();
    m_list->horizontalHeader()->setSectionResizeMode(ColConditions, QHeaderView::Stretch);
    // The current measurement's row is selected; with none current, the table's previous selection
    // is left as it was.
    if (m_logic->current() > 0)
        m_list->selectRow(m_logic->current() - 1);
    m_list->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
}

void ReviewWindow::refreshResults()
{
    const TParm& r = m_logic->record();
    const ReviewView& view = m_logic->view();
    // Results show only when a measurement is current and its resultCode is not -1; refreshChart
    // uses the same rule.
    const bool shown = m_logic->current() > 0 && m_logic->resultCode() != -1;
    auto mark = [](const QString& value, bool corrected, bool manual) {
        // mark colours a corrected value red and adds a red superscript M to a value entered by
        // hand, so a corrected and manual 142 becomes a red 142 followed by M.
        QString html = corrected ? QStringLiteral("<span style='color:#e60000'>%1</span>").arg(value) : value;
        if (manual)
            html += QStringLiteral("<sup style='color:#e60000'>M</sup>");
        return html;
    };
    // Which measurement this is: its date and time.
    m_date->setText(shown ? date_text(date_of_day_number(r.d_m)) : QString());
    m_time->setText(shown ? r.time : QString());
    // Date and time can be edited only for a shown measurement that is already in the list.
    m_date->setEnabled(shown && !m_logic->freshUnlisted());
    m_time->setEnabled(shown && !m_logic->freshUnlisted());
    if (!shown) {
        // With no measurements at all the label reads that there are none; every other case
        // without results reads that the signal cannot be read.
        m_pressure->setText(m_logic->count() == 0 ? translate("No measurements") : translate("The signal cannot be read"));
        m_rate->clear();
        m_version->clear();
        m_assessment->clear();
    } else {
        // corrected[3] marks the systolic and corrected[0] the diastolic value, the same indices
        // that pointRows uses for kSBP and kDBP.
        m_pressure->setText(mark(number_or_star(r.maxk), view.corrected[3], view.manualSystolic) + QStringLiteral(" / ")
                            + mark(number_or_star(r.mink), view.corrected[0], view.manualDiastolic)
                            + QStringLiteral(" <small>") + translate("mmHg") + QStringLiteral("</small>"));
        m_rate->setText(translate("HR") + QStringLiteral(" ") + mark(number_or_star(r.m_p), false, view.manualRate)
                        + QStringLiteral(" ") + translate("1/m"));
        // The version beside the result: an algorithm update never changes a result unseen.
        m_version->setText(translate("Computed by version") + QStringLiteral(" ")
                           + (view.version.isEmpty() ? translate("unknown") : view.version));
        QStringList lines;
        if (!view.bpGrade.isEmpty())
            lines << translate(view.bpGrade);
        if (!view.hemodynamicType.isEmpty())
            lines << translate(view.hemodynamicType);
        // A resultCode other than 0 (and not -1, handled above) still shows the stored values,
        // followed by a note.
        if (m_logic->resultCode() != 0)
            lines << translate("The analysis of the signal failed; the stored values are shown.");
        m_assessment->setText(lines.join(QLatin1Char('\n')));
    }
    m_amplitude->setVisible(shown && view.amplitudeShown);
    // The amplitude text is set on every refresh but shows only while the label is visible.
    m_amplitude->setText(translate(ReviewLogic::amplitude_label()) + QStringLiteral(": ") + QString::number(r.amp_m));
    // Points moved by hand show red in the table as well: lateral and mean are rows of their own.
    const std::array<std::pair<int, int>, 4> pointRows{{{kDBP, 0}, {kMAP, 1}, {kBPl, 2}, {kSBP, 3}}};
    for (int i = 0; i < kParameterCount; ++i) {
        QTableWidgetItem* value = m_results->item(i, 1);
        // Values are formatted by review_value_text with the view's starred flags and the
        // patient's rounding steps.
        value->setText(shown ? review_value_text(r, view.starred, m_session.patientValues.roundingSteps, i) : QString());
        // The extended cardiac values only where the settings ask for them.
        const bool extended = i == kBPa || i == kVSS || i == kLVSP || i == kEE;
        // These four rows are hidden unless extendedCardiac is set; a hidden row keeps its index,
        // so Parameter(i) and pointRows stay aligned.
        m_results->setRowHidden(i, extended && !view.extendedCardiac);
        QColor colour = palette().color(QPalette::Text);
        for (const auto& [row, point] : pointRows)
            if (row == i && shown && view.corrected[static_cast<std::size_t>(point)])
                colour = kCorrected;
        value->setForeground(colour);
        const QString text = shown ? view.deviations[static_cast<std::size_t>(i)] : QString();
        m_results->item(i, 3)->setText(translate(text));
        // Assessments whose untranslated text starts with "Deviation" show in orange; the test
        // runs on the untranslated text, so it holds in every language.
        m_results->item(i, 3)->setForeground(text.startsWith(QLatin1String("Deviation")) ? QColor(190, 90, 0)
                                                                                           : palette().color(QPalette::Text));
    }
}

void ReviewWindow::refreshChart()
{
    // No current measurement, or a resultCode of -1, clears the chart to an empty picture.
    if (m_logic->current() < 1 || m_logic->resultCode() == -1) {
        m_chart->setPicture(OscillogramPicture{});
        return;
    }
    const TParm& signal = m_logic->analysedSignal();
    // The picture combines the analysis, the analysed signal's oscillation and pressure series,
    // and the record's own oscillation series.
    OscillogramPicture picture = oscillogram_picture(m_logic->analysis(), signal.osc_series, signal.press_series,
                                                     m_logic->record().osc_series, m_logic->record());
    picture.corrected = m_logic->view().corrected;
    // While a marker is moved, its cursor stands at the candidate (or where it was).
    const MarkerEdit& edit = m_logic->markerEdit();
    if (edit.open && edit.marker != Marker::none) {
        // Marker values count from 1, with none before them, so marker 1 uses markers[0]; a
        // candidate below 0 means none has been picked, and the cursor stays on the stored marker.
        const auto i = static_cast<std::size_t>(static_cast<int>(edit.marker) - 1);
        picture.cursor = edit.candidate >= 0 ? edit.candidate : picture.markers[i];
        picture.cursorMarker = static_cast<int>(edit.marker);
    }
    m_chart->setPicture(std::move(picture));
}

void ReviewWindow::refreshButtons()
{
    // The arrow shortcuts work only on the analysis page, which leaves the table its own arrow
    // keys.
    m_nextKey->setEnabled(!onListPage());
    m_priorKey->setEnabled(!onListPage());
    const int n = m_logic->current();
    const int count = m_logic->count();
    m_position->setText(count == 0 ? translate("No measurements")
                                   : QString::number(n) + QLatin1Char(' ') + translate("of") + QLatin1Char(' ')
                                         + QString::number(count));
    // A fresh measurement that failed its checks (or of the anonymous patient) is shown alone.
    const bool idle = !m_busy && m_freshNavigation;
    // Each button needs idle; at measurement 1 of 5, first and prior are off while next and last
    // are on.
    button(QStringLiteral("first"))->setEnabled(idle && n > 1);
    button(QStringLiteral("prior"))->setEnabled(idle && n > 1);
    button(QStringLiteral("next"))->setEnabled(idle && n < count);
    button(QStringLiteral("last"))->setEnabled(idle && n < count);
    // A fresh measurement that is not yet in the list cannot be deleted.
    button(QStringLiteral("delete"))->setEnabled(idle && n > 0 && !m_logic->freshUnlisted());
    button(QStringLiteral("recompute"))->setEnabled(idle && n > 0);
    button(QStringLiteral("queue"))->setEnabled(idle && n > 0);
    m_averageSquare->setEnabled(idle && n > 0);
    // Correction and manual input need a successful analysis, a resultCode of 0.
    button(QStringLiteral("correct"))->setEnabled(idle && n > 0 && m_logic->resultCode() == 0);
    button(QStringLiteral("manual"))->setEnabled(idle && n > 0 && m_logic->resultCode() == 0);
}

void ReviewWindow::showChartMenu(const QPoint& at)
{
    // The request position is in chart coordinates, so it is mapped to the screen for popup.
    m_chartMenu->popup(m_chart->mapToGlobal(at));
}

void ReviewWindow::deleteShown()
{
    // Nothing is deleted without a current measurement and a Yes answer.
    if (m_logic->current() < 1 || !ask_question(translate(ReviewLogic::delete_question()), this))
        return;
    if (!m_logic->deleteCurrent())
        show_message(translate("The measurement could not be deleted"), this);
    // refresh runs after a failure too, so the views match what the logic now holds.
    refresh();
}

void ReviewWindow::recomputeShown()
{
    // A measurement corrected by hand keeps its correction; recomputing it is refused quietly.
    if (m_logic->current() < 1 || m_logic->record().prz_k)
        return;
    // n is kept before the call, so the failure message names the measurement that was tried.
    const int n = m_logic->current();
    if (!m_logic->recomputeCurrent())
        show_message(ReviewLogic::recompute_failure(n), this);
    refresh();
}

void ReviewWindow::recomputeAll()
{
    if (m_busy || m_logic->count() == 0)
        return;
    // m_busy disables the buttons and the normative set, and makes closeEvent defer any close
    // until the run ends.
    m_busy = true;
    refreshButtons();
    QList<RecomputedRow> report;
    {
        ProgressWindow progress(this);
        progress.setCaption(translate("Recalculating, please wait"));
        progress.setRange(0, m_logic->count());
        progress.show();
        // A close asked for meanwhile stops the run after the row in hand: each row is
        // written whole or not at all.
        report = m_logic->recomputeAll([&](int done, int) {
            progress.setValue(0, done);
            return !m_closeRequested;
        });
    }
    m_busy = false;
    QStringList failures;
    for (const RecomputedRow& row : report)
        if (row.outcome == RecomputedRow::Outcome::failed)
            failures << row.message;
    // A close asked for during the run happens now and skips the refresh and the failure messages;
    // m_busy is already false, so closeEvent accepts it.
    if (m_closeRequested) {
        close();
        return;
    }
    refresh();
    if (!failures.isEmpty())
        show_message(failures.join(QLatin1Char('\n')), this);
}

void ReviewWindow::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        // The running recompute stops at the next row and closes the window then.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    // The timer and playback stop, typed texts are committed and corrections are dropped before
    // the logic closes the patient.
    m_blink->stop();
    stopPlayback();
    m_texts->commitPending();
    m_corrections->closeAll();
    // The patient row follows the list when the window closes from the analysis page.
    m_logic->close(!onListPage());
    event->accept();
    // closed is emitted only for an accepted close, after the logic has closed.
    emit closed();
}

}
