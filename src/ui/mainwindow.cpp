/*
 * Builds and runs the main patient-list window. The left side holds the status, total, filter
 * strip, grid, a hidden category panel and the search fields; the right side is a stack holding
 * the action column and, without networking, the database panel. The constructor only builds
 * widgets. attach must follow to hand over the database, options and secrets, create the query,
 * logic, model and cursor, and load the first list; most handlers return early until it has run.
 * reloadList is the central step that rebuilds the query, reopens the model, keeps the current row
 * and refreshes counts, hints and the filter strip. Actions that need a particular row wait on
 * PatientListCursor::whenSettled.
 */
#include "ui/mainwindow.h"

#include "ui/analysisflow.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/fileregistration.h"
#include "db/patientlistquery.h"
#include "db/patientstore.h"
#include "db/tdbform.h"
#include "screens/mainwindowlogic.h"
#include "screens/patientcardstore.h"
#include "screens/patientgridrules.h"
#include "screens/patientlistcursor.h"
#include "screens/workstationsession.h"
#include "ui/analysisflow.h"
#include "ui/actioncolumn.h"
#include "ui/configurationwindows.h"
#include "ui/databasepanel.h"
#include "ui/excelexportaction.h"
#include "ui/filterstrip.h"
#include "ui/filterwindow.h"
#include "ui/importwindow.h"
#include "ui/measurementflow.h"
#include "ui/monitorentry.h"
#include "ui/patientcardwindow.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/questionwindow.h"
#include "ui/reviewwindow.h"
#include "ui/serverawppanel.h"
#include "ui/setupwindow.h"
#include "ui/windowpictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace tv {

namespace {

// The sans-serif style hint lets font matching pick a similar face where Verdana is not installed.
QFont verdana(int pt, bool bold = false)
{
    QFont f(QStringLiteral("Verdana"), pt);
    f.setStyleHint(QFont::SansSerif);
    f.setBold(bold);
    return f;
}

}

// The labels, edits, grid and stack are created with this window as parent. buildLeft later
// reparents them into the list column. Everything that needs the database, options or logic is
// checked at run time, because attach sets those later.
MainWindow::MainWindow(WorkstationSession& session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_status(new QLabel(this))
    , m_dataFolder(new QLabel(this))
    , m_clock(new QLabel(this))
    , m_lastRefreshed(new QLabel(this))
    , m_total(new QLineEdit(this))
    , m_grid(new PatientGrid(this))
    , m_searchName(new QLineEdit(this))
    , m_searchDate(new QLineEdit(this))
    , m_side(new QStackedWidget(this))
    , m_refresh(new QTimer(this))
{
    // The caption is the workstation's identity, the same in every language.
    setWindowTitle(QStringLiteral("ORTEN - TAVRIN"));
    setObjectName(QStringLiteral("mainWindow"));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("mainBackground"));
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, QColor(QRgb(gridcolour::window)));
    central->setPalette(pal);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(8, 6, 8, 8);
    // Stretch 1 gives the list all spare width, while the side stack keeps its own size.
    layout->addWidget(buildLeft(central), 1);
    // The action column must exist before the button() lookups below, which ask it first.
    m_actions = new ActionColumn(m_side);
    m_side->addWidget(m_actions);
    connect(m_actions, &ActionColumn::manualRequested, this, &MainWindow::openManual);
    connect(button(QStringLiteral("card")), &QPushButton::clicked, this, [this] { openCard(currentId()); });
    connect(button(QStringLiteral("results")), &QPushButton::clicked, this, [this] { openResults(); });
    connect(button(QStringLiteral("analysis")), &QPushButton::clicked, this, [this] { open_analysis(*this); });
    connect(button(QStringLiteral("database")), &QPushButton::clicked, this, [this] { showDatabasePanel(true); });
    connect(button(QStringLiteral("filtering")), &QPushButton::clicked, this, &MainWindow::openFilterWindow);
    connect(button(QStringLiteral("exit")), &QPushButton::clicked, this, &QWidget::close);
    connect(button(QStringLiteral("measurement")), &QPushButton::clicked, this, &MainWindow::startMeasurement);
    connect(button(QStringLiteral("about")), &QPushButton::clicked, this, [this] { open_about(*this); });
    // After the options dialog closes, the action column is updated from the logic's current
    // state.
    connect(button(QStringLiteral("settings")), &QPushButton::clicked, this, [this] {
        open_options_dialog(*this);
        refreshButtons();
    });
    layout->addWidget(m_side, 0);
    setCentralWidget(central);

    // Window-wide context lets each shortcut work from whichever child has focus. Connecting with
    // this as context ties the lambda to the window's lifetime.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_I), [this] { toggleCategoryPanel(); });
    // Offered only once a database is attached; after each import that ran, the list is read
    // again.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
        if (m_db)
            open_database_import(*m_db, this, [this] { reloadList(); });
    });
    // The key bearing "Ш" in the Cyrillic layout.
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Ucircumflex), [this] { toggleCategoryPanel(); });
    // m_logic exists only after attach. The action column is refreshed after the flip because it
    // reads its note from the logic.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_U), [this] {
        if (m_logic) {
            m_logic->flipUsbr();
            refreshButtons();
        }
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        if (m_logic)
            m_logic->armRepair();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D), [this] { deleteCurrentPatient(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F3), [this] { open_database_service(*this, this); });
    // A documentation aid, hidden like the other service items until its key combination.
    shortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] {
        QPushButton* shots = button(QStringLiteral("screenshots"));
        // Each press toggles the visibility of the screenshot button in the hint row.
        shots->setVisible(shots->isHidden());
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_X), [this] { toggleDeviceConsole(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (m_opt)
            show_setup_window(this, *m_opt, m_session);
    });
    shortcut(QKeySequence(Qt::Key_F1), [this] {
        // Opens Manual.pdf from the program folder straight away; unlike openManual, it does not
        // check that the file exists.
        if (m_opt)
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_opt->programFolder + QStringLiteral("Manual.pdf")));
    });

    connect(m_grid, &PatientGrid::toggleRequested, this, &MainWindow::toggleSelectionAt);
    // A letter typed in the grid moves the focus to the name field, replaces its text with the
    // letter, puts the caret after it and searches. searchByName is called directly because
    // setText does not emit textEdited.
    connect(m_grid, &PatientGrid::letterTyped, this, [this](const QString& letter) {
        m_searchName->setFocus();
        m_searchName->setText(letter);
        m_searchName->setCursorPosition(static_cast<int>(letter.size()));
        searchByName(letter);
    });
    connect(m_grid, &PatientGrid::popupRequested, this, &MainWindow::showPopup);
    connect(m_grid, &PatientGrid::openRequested, this, [this](int row) {
        m_grid->setCurrentRow(row);
        // With the daily averages on, a double click does not open the results.
        if (!(m_opt && m_opt->dailyave))
            openResults();
    });
    connect(m_grid, &PatientGrid::cellClicked, this, [this](int row, int) {
        // The user chose a row: moves still waiting for the keys would take it away.
        if (m_cursor)
            m_cursor->dropPending();
        // Clicking the list while the database panel is up brings the action column back.
        if (m_databasePanel && m_side->currentWidget() == m_databasePanel)
            showDatabasePanel(false);
        // The server panel's two actions follow the clicked row's control flag and whether its
        // check date is due today.
        if (m_serverPanel) {
            const PatientRowFacts f = m_model->factsAt(row);
            m_serverPanel->setActionsEnabled(MainWindowLogic::critical_flag_set(f.control),
                                             MainWindowLogic::self_control_due(f.cdate, QDate::currentDate()));
        }
    });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::sortByColumn);
    connect(m_searchName, &QLineEdit::textEdited, this, &MainWindow::searchByName);
    connect(m_searchDate, &QLineEdit::textEdited, this, &MainWindow::searchByDate);
    // Lets Up and Down in the name field move the grid cursor (see eventFilter).
    m_searchName->installEventFilter(this);

    // The hint is a child of the grid's viewport so it sits over the empty list. reloadList shows
    // it only when the database is open and the list is empty.
    m_emptyHint = new QLabel(translate("Please add a card"), m_grid->viewport());
    m_emptyHint->setObjectName(QStringLiteral("emptyListHint"));
    m_emptyHint->setFont(verdana(11, true));
    m_emptyHint->move(16, 16);
    m_emptyHint->adjustSize();
    m_emptyHint->hide();
    buildFirstStartOffer();
    // Single-shot: onRefreshTimer starts it again with the configured interval on each tick it
    // handles.
    m_refresh->setSingleShot(true);
    connect(m_refresh, &QTimer::timeout, this, &MainWindow::onRefreshTimer);

    // Before attach the status reads as not connected and the total reflects an empty list, since
    // refreshCounts stops after the total while m_db is null.
    setDatabaseStatus(translate("Database not connected"));
    refreshCounts();
    resize(1000, 680);
}

MainWindow::~MainWindow() = default;

// Lays out the list column from top to bottom: status and clock, title and total, filter strip,
// grid, category panel, the hint row, the search row and the last-refresh label. Buttons outside
// the action column are stored in m_extraButtons under their object names so that button() finds
// them.
QWidget* MainWindow::buildLeft(QWidget* parent)
{
    auto* left = new QWidget(parent);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    m_status->setParent(left);
    m_status->setFont(verdana(8, true));
    m_status->setObjectName(QStringLiteral("statusLine"));
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_status, 1);
    m_clock->setParent(left);
    m_clock->hide();
    statusRow->addWidget(m_clock);
    v->addLayout(statusRow);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(translate("Patient list"), left);
    title->setFont(verdana(12, true));
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(new QLabel(translate("Total:"), left));
    m_total->setParent(left);
    m_total->setReadOnly(true);
    m_total->setObjectName(QStringLiteral("totalBox"));
    m_total->setFixedWidth(90);
    m_total->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(m_total);
    v->addLayout(titleRow);

    m_filterStrip = new FilterStrip(m_session.filters, left);
    v->addWidget(m_filterStrip);
    connect(m_filterStrip, &FilterStrip::noFilterClicked, this, &MainWindow::useNoFilter);

    m_grid->setParent(left);
    QFont cells(QStringLiteral("Tahoma"), 10);
    cells.setStyleHint(QFont::SansSerif);
    m_grid->setFont(cells);
    m_grid->horizontalHeader()->setFont(verdana(10));
    // No model exists yet, so only the header takes the colour now; attach passes it to the model.
    setTitleRowColour(QColor(QRgb(gridcolour::titleRow)));
    v->addWidget(m_grid, 1);
    v->addWidget(buildCategoryPanel(left));

    auto* hintRow = new QHBoxLayout;
    auto* colour = new QPushButton(left);
    colour->setObjectName(QStringLiteral("titleColour"));
    colour->setFixedSize(14, 14);
    colour->setToolTip(translate("Title row colour"));
    m_extraButtons.insert(QStringLiteral("titleColour"), colour);
    connect(colour, &QPushButton::clicked, this, &MainWindow::chooseTitleColour);
    hintRow->addWidget(colour);
    hintRow->addWidget(new QLabel(translate("Press \"Space\" or right-click to select for analysis"), left), 1);
    auto* clear = new QPushButton(translate("Clear selection"), left);
    clear->setObjectName(QStringLiteral("clearSelection"));
    m_extraButtons.insert(QStringLiteral("clearSelection"), clear);
    connect(clear, &QPushButton::clicked, this, &MainWindow::clearSelection);
    hintRow->addWidget(clear);
    auto* shots = new QPushButton(translate("Screenshots"), left);
    shots->setObjectName(QStringLiteral("screenshots"));
    shots->hide();
    m_extraButtons.insert(QStringLiteral("screenshots"), shots);
    connect(shots, &QPushButton::clicked, this, [this] { takeScreenshots(); });
    hintRow->addWidget(shots);
    v->addLayout(hintRow);
    v->addWidget(new QLabel(translate("List by category: Alt + \"I\""), left));

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(translate("Search:"), left));
    m_searchName->setParent(left);
    m_searchName->setPlaceholderText(translate("by Name"));
    m_searchName->setToolTip(QStringLiteral("Начните ввод ФИО для быстрого поиска"));
    m_searchName->setObjectName(QStringLiteral("searchName"));
    m_searchDate->setParent(left);
    m_searchDate->setPlaceholderText(translate("by Date"));
    m_searchDate->setToolTip(QStringLiteral("Введите дату для быстрого поиска"));
    m_searchDate->setObjectName(QStringLiteral("searchDate"));
    m_searchDate->setMaximumWidth(120);
    search->addWidget(m_searchName, 1);
    search->addWidget(m_searchDate);
    auto* excel = new QPushButton(translate("Send selected to Excel"), left);
    // Does nothing before attach. The selected ids and the current id go through
    // patients_to_export to choose what is sent.
    connect(excel, &QPushButton::clicked, this, [this] {
        if (m_db)
            send_patients_to_excel(*m_db, *m_opt, patients_to_export(m_session.selections.patients.ids(), currentId()),
                                   this);
    });
    m_extraButtons.insert(QStringLiteral("excel"), excel);
    search->addWidget(excel);
    v->addLayout(search);
    m_lastRefreshed->setParent(left);
    m_lastRefreshed->hide();
    v->addWidget(m_lastRefreshed);
    return left;
}

// The three read-only fields show the current row's diagnosis, category and notes, and the
// editable combo takes the category to filter by. Enter applies the filter and then refills the
// fields from the row that is current after the reload.
QWidget* MainWindow::buildCategoryPanel(QWidget* parent)
{
    m_categoryPanel = new QWidget(parent);
    m_categoryPanel->setObjectName(QStringLiteral("categoryPanel"));
    auto* g = new QVBoxLayout(m_categoryPanel);
    g->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QHBoxLayout;
    m_catDiagnosis = new QLineEdit(m_categoryPanel);
    m_catCategory = new QLineEdit(m_categoryPanel);
    m_catNotes = new QLineEdit(m_categoryPanel);
    for (auto [caption, edit] : {std::pair{"Diagnosis", m_catDiagnosis}, std::pair{"Category", m_catCategory},
                                 std::pair{"Information", m_catNotes}}) {
        // Captions are plain strings here and translated when their labels are made.
        edit->setReadOnly(true);
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(translate(caption), m_categoryPanel));
        box->addWidget(edit);
        fields->addLayout(box, 1);
    }
    g->addLayout(fields);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(translate("Patient list by category"), m_categoryPanel));
    m_catCombo = new QComboBox(m_categoryPanel);
    m_catCombo->setEditable(true);
    row->addWidget(m_catCombo, 1);
    auto* use = new QPushButton(translate("Use filter"), m_categoryPanel);
    auto* none = new QPushButton(translate("Use no filter"), m_categoryPanel);
    row->addWidget(use);
    row->addWidget(none);
    g->addLayout(row);
    connect(use, &QPushButton::clicked, this, &MainWindow::useCategoryFilter);
    connect(none, &QPushButton::clicked, this, &MainWindow::useNoFilter);
    connect(m_catCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        useCategoryFilter();
        fillCategoryPanel();
    });
    m_categoryPanel->hide();
    return m_categoryPanel;
}

void MainWindow::openManual(bool general)
{
    if (!m_opt)
        return;
    // The file name depends on the language and on whether the general manual was asked for. A
    // missing file is reported by name instead of being handed to the system.
    const QString file = ActionColumn::manual_file(m_opt->Language, general);
    const QString path = m_opt->programFolder + file;
    if (!QFileInfo::exists(path))
        show_message(translate("File not found:") + QLatin1Char(' ') + file, this);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Each call creates a new query, logic, model and cursor and connects the monitoring button again.
// The grid, side stack and first list are set up from the given options.
void MainWindow::attach(Tdbform& db, TOptionData& options, SecretStore* secrets, const QString& awpCode)
{
    m_db = &db;
    m_opt = &options;
    m_secrets = secrets;
    m_query = std::make_unique<PatientListQuery>(options, m_session.filters, m_session.selections);
    m_query->setAwpCode(awpCode);
    m_logic = std::make_unique<MainWindowLogic>(db, options, m_session.selections, m_session.filters, secrets);
    // Daily averaging shows days, not measurements: no new one is taken meanwhile.
    button(QStringLiteral("measurement"))->setEnabled(options.dailyave == 0);
    button(QStringLiteral("measurement"))->setToolTip(QString());
    button(QStringLiteral("monitoring"))->setEnabled(true);
    button(QStringLiteral("monitoring"))->setToolTip(QString());
    connect(button(QStringLiteral("monitoring")), &QPushButton::clicked, this, [this] { open_monitoring(*this); });
    // The cursor follows this model and grid. keysArrived from the model is what lets the cursor's
    // waiting moves find their rows.
    m_model = new PatientListModel(db, m_session.selections, this);
    m_model->setNetworking(options.networking == 1);
    m_cursor = new PatientListCursor(*m_model, *m_grid, this);
    connect(m_model, &PatientListModel::keysArrived, m_cursor, &PatientListCursor::keysArrived);
    m_model->setTitleColour(titleRowColour().rgb());
    m_grid->setModel(m_model);
    // Each designed width is scaled by 13/10 and raised to fit its title plus 16 pixels. Example:
    // 80 becomes 104 unless the title needs more. The zeros belong to columns 6 to 8, which are
    // hidden below.
    const std::array<int, kGridColumnCount> widths{222, 42, 80, 48, 28, 47, 0, 0, 0, 44};
    // The designed widths, widened where the title would not fit in the font in use.
    const QFontMetrics titles(m_grid->horizontalHeader()->font());
    for (int c = 0; c < kGridColumnCount; ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        m_grid->setColumnWidth(c, std::max(widths[c] * 13 / 10, titles.horizontalAdvance(title) + 16));
    }
    // Rows are the grid font's height plus 8 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // Only the first column stretches with the window; the others keep their widths.
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int hidden : {6, 7, 8})
        m_grid->setColumnHidden(hidden, true);
    // The mail column is shown only with networking on.
    m_grid->setColumnHidden(static_cast<int>(GridColumn::mail), options.networking != 1);

    // Without networking, the database panel joins the side stack and is shown by the database
    // button. Its changes reload the list and counts, and backRequested returns to the action
    // column.
    if (options.networking != 1) {
        m_databasePanel = new DatabasePanel(db, options, secrets, m_side);
        m_databasePanel->setAwpCode(awpCode);
        m_side->addWidget(m_databasePanel);
        connect(m_databasePanel, &DatabasePanel::backRequested, this, [this] { showDatabasePanel(false); });
        connect(m_databasePanel, &DatabasePanel::databaseChanged, this, [this] {
            reloadList();
            refreshCounts();
        });
    } else {
        // Its export and import functions are not built yet.
        ActionColumn::mark_not_available(button(QStringLiteral("database")));
    }

    // The start-up check ran before this window existed: take over its filter and selections.
    if (db.isOpen()) {
        if (options.usefilter == 1)
            m_query->load_saved_filter();
        // Selections are loaded whenever the database is open; the saved filter is loaded only
        // when usefilter is 1.
        m_query->load_selections();
    }
    // Runs even with the database closed, in which case the model is simply cleared.
    reloadList();

    // The server panel is built only with autorecount on; the device panel is built in every case.
    if (options.autorecount == 1)
        buildServerPanel();
    buildDevicePanel(db, options);

    // First refresh 5 s after start, then every `autorefreshv` minutes.
    m_refresh->start(5000);
}

// Does nothing before attach. After the query installs its hooks, the three assigned here route
// the check's opening, refreshing and closing of lists to this window.
void MainWindow::installCheckHooks(CheckHooks& hooks)
{
    if (!m_query || !m_db)
        return;
    m_query->installHooks(hooks, *m_db);
    // The grid reads its rows page by page itself; the check only loads the selections.
    hooks.openPatientList = [this] { m_query->load_selections(); };
    hooks.refreshMainWindow = [this] { reloadList(); };
    hooks.closeLists = [this] {
        if (m_model)
            m_model->clear();
    };
}

void MainWindow::setDatabaseStatus(const QString& status)
{
    m_status->setText(status);
}

QString MainWindow::databaseStatus() const
{
    return m_status->text();
}

QPushButton* MainWindow::button(const QString& name) const
{
    QPushButton* b = m_actions->button(name);
    // Looks in the action column first, then among the list area's buttons; null when neither has
    // the name.
    return b ? b : m_extraButtons.value(name);
}

void MainWindow::setDataFolder(const QString& folder)
{
    m_dataFolder->setText(translate("Data folder: %1").arg(folder));
    // The window's tooltip repeats the data-folder text.
    setToolTip(m_dataFolder->text());
}

void MainWindow::setFileWatchArmed(bool armed)
{
    // Arming schedules one check 500 ms later, which starts only if the watch is still armed then.
    // Disarming within that time cancels it, and arming again while already armed schedules
    // nothing new.
    if (armed && !m_fileWatchArmed)
        QTimer::singleShot(500, this, [this] {
            if (m_fileWatchArmed)
                startFromFile();
        });
    m_fileWatchArmed = armed;
}

void MainWindow::startFromFile()
{
    // Disarmed first, so each arming leads to at most one start.
    m_fileWatchArmed = false;
    if (!m_opt || !m_db)
        return;
    // The request is read from the file found in the executable or program folder.
    const RegistrationRequest request =
        FileRegistration::read_request(FileRegistration::find_file(m_executableFolder, m_opt->programFolder));
    // An unreadable file is reported, and the defaults go on to the measurement all the same.
    if (!request.fileRead)
        show_message(translate("Error reading input file"), this);
    // Settings are saved only when the request changed the port.
    if (FileRegistration::apply_port(*m_opt, request))
        save_settings(*m_opt, m_secrets);
    // With a closed database no patient is looked up, and the cursor is not moved.
    const QString id = m_db->isOpen() ? FileRegistration::find_or_insert(*m_db, request) : QString();
    reloadList();
    if (!id.isEmpty())
        m_cursor->moveTo(PatientListCursor::Target::patient(id));
    // The exit button is renamed to Finish for the rest of the session.
    button(QStringLiteral("exit"))->setText(translate("Finish"));
    // Whatever "Measurement" does now (while its window is not built the button is
    // disabled and a click does nothing), once the cursor is on the patient.
    m_cursor->whenSettled([this] { button(QStringLiteral("measurement"))->click(); });
}

void MainWindow::startMeasurement()
{
    // Refuses an empty list with the add-card message.
    if (!m_db || !m_opt)
        return;
    if (m_model->rowCount() == 0) {
        show_message(translate("Please add a card"), this);
        return;
    }
    const QString id = currentId();
    // The measurement runs for the current id. The result is kept, and only a non-empty storedId
    // leads on to the review.
    m_lastMeasurement = run_measurement(this, *m_db, *m_opt, m_secrets, m_session, id, m_measurementPort);
    if (!m_lastMeasurement.storedId.isEmpty()) {
        // The new measurement is the last of the patient's list: the review opens on it.
        reloadList();
        m_cursor->moveTo(PatientListCursor::Target::patient(id));
        m_cursor->whenSettled([this] { openResults(); });
    }
}

void MainWindow::bringToFront()
{
    hide();
    // Clears the minimized flag while keeping the other state flags, then shows, raises and
    // activates the window.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

QString MainWindow::currentId() const
{
    // Empty before attach; otherwise the model's id for the grid's current row.
    return m_model ? m_model->idAt(m_grid->currentRow()) : QString();
}

QString MainWindow::totalText() const
{
    return m_total->text();
}

bool MainWindow::categoryPanelShown() const
{
    return !m_categoryPanel->isHidden();
}

void MainWindow::reloadList()
{
    // Does nothing before attach.
    if (!m_model || !m_db)
        return;
    // Moves still waiting are made on the new list instead of keeping the current patient.
    const QString keep = m_cursor->pending() ? QString() : currentId();
    // At least 0, so a grid with no current row still keeps row 0.
    const int keepRow = std::max(m_grid->currentRow(), 0);
    const bool open = m_db->isOpen();
    m_model->setDatabaseOpen(open);
    if (!open) {
        m_model->clear();
    } else {
        // The query is rebuilt on every reload. The model opens its list in the sort order chosen
        // by a header click, if any, with the measurement filter flag taken from the join.
        const PatientListStatement& st = m_query->build();
        m_model->setMeasurementFilter(st.join.active());
        m_model->open(m_sortOrder.isEmpty() ? st.list : st.list.orderedBy(m_sortOrder));
    }
    // The same row number until the keys tell where the patient is now: an unchanged list
    // (a refresh) does not jump.
    m_grid->setCurrentRow(std::min(keepRow, m_model->rowCount() - 1));
    // The row is kept by number first, clipped to the last row (or -1 on an empty list), and then
    // the cursor looks for the kept id. Example: row 7 on a list that now has 5 rows shows row 4
    // until the patient is found.
    if (!keep.isEmpty())
        m_cursor->moveTo(PatientListCursor::Target::patient(keep, true));
    m_emptyHint->setVisible(open && m_model->rowCount() == 0);
    refreshFirstStartOffer();
    refreshCounts();
    m_filterStrip->refresh();
}

void MainWindow::refreshCounts()
{
    // The total needs only the row count, the selections and the open state, so it is filled even
    // before attach; the status line waits for m_db.
    const bool open = m_db && m_db->isOpen();
    const int selected = static_cast<int>(m_session.selections.patients.size());
    m_total->setText(total_box_text(m_model ? m_model->rowCount() : 0, selected, open));
    if (!m_db)
        return;
    StatusLineInput in;
    in.databaseOpen = open;
    in.databaseName = m_db->databaseName();
    in.networking = m_opt->networking == 1;
    // central wins over useawp when both are set.
    in.mode = m_opt->centralawp == 1 ? AwpMode::central : (m_opt->useawp == 1 ? AwpMode::hospital : AwpMode::ordinary);
    in.awpCode = m_query->awpCode().trimmed();
    // The served list is read from the comma-separated option up to its first empty entry.
    // Example: "A, B,,C" yields A and B.
    for (const QString& awp : m_opt->awps.split(QLatin1Char(','))) {
        if (awp.trimmed().isEmpty())
            break;
        in.servedAwps << awp.trimmed();
    }
    in.localCopy = m_opt->tempLocalCopy;
    const StatusLine line = status_line(in);
    m_status->setText(line.text);
    // The status_line result decides whether the text turns red.
    m_status->setStyleSheet(line.red ? QStringLiteral("color:red") : QString());
    refreshButtons();
}

void MainWindow::refreshButtons()
{
    // Before attach there is no logic to read the note from.
    if (!m_logic)
        return;
    m_actions->setBluetoothNoteShown(m_logic->bluetoothNoteShown());
}

void MainWindow::toggleSelectionAt(int row)
{
    if (!m_logic || !m_model)
        return;
    // The model and counts are refreshed only when the logic reports that the selection changed.
    if (m_logic->toggleSelection(m_model->idAt(row))) {
        m_model->selectionChanged();
        refreshCounts();
    }
}

void MainWindow::clearSelection()
{
    if (!m_logic)
        return;
    // When clearSelectionAndTakeRepair returns true, a wait message without its Yes button is
    // shown. processEvents paints it before the recount blocks the thread. After that, a
    // confirmation decides whether empty patients and duplicates are deleted.
    if (m_logic->clearSelectionAndTakeRepair()) {
        QuestionWindow wait(this);
        wait.setMessage(translate("Please wait.."));
        wait.yesButton()->hide();
        wait.show();
        QApplication::processEvents();
        m_logic->recountMeasurements();
        wait.hide();
        if (ask_question(translate("Confirm deleting"), this))
            m_logic->deleteEmptyPatientsAndDuplicates();
    }
    // The list is reloaded whether or not the recount ran.
    reloadList();
}

// Needs an open database. Columns without a field do nothing.
void MainWindow::sortByColumn(int column)
{
    if (!m_logic || !m_query || !m_db || !m_db->isOpen())
        return;
    const QString field = grid_column_field(column);
    if (field.isEmpty())
        return;
    // Only the order of the sorted statement is kept; reloadList applies it to each rebuilt list,
    // so later filters keep this sort.
    m_sortOrder = m_logic->sortedStatement(m_query->build().list, field).order;
    reloadList();
}

void MainWindow::openCard(const QString& id)
{
    if (!m_db || !m_opt)
        return;
    // The flag blocks the category-panel shortcut while the modal card is open.
    m_cardOpen = true;
    if (m_categoryPanel->isVisible())
        m_categoryPanel->hide();
    PatientCardWindow card(*m_db, m_opt->programFolder, id, this);
    const bool saved = card.exec() == QDialog::Accepted;
    m_cardOpen = false;
    // The list is reloaded even when the card was cancelled; only a saved card moves the cursor to
    // its saved id.
    reloadList();
    if (saved)
        m_cursor->moveTo(PatientListCursor::Target::patient(card.savedId()));
}

ReviewWindow* MainWindow::reviewWindow() const
{
    return m_review;
}

ReviewWindow* MainWindow::openResults()
{
    // Only one review at a time: while m_review is set, this returns null.
    if (!m_db || !m_opt || m_review)
        return nullptr;
    if (!m_model || m_model->rowCount() == 0) {
        show_message(translate("Please add a card"), this);
        return nullptr;
    }
    const QString id = currentId();
    // An empty id or "0" opens nothing.
    if (id.isEmpty() || id == QLatin1String("0"))
        return nullptr;
    // The patient must load into the session first; the review reads it from there.
    if (!load_patient_by_id(m_session.patient, id, *m_db, m_session.patientValues))
        return nullptr;
    m_review = new ReviewWindow(*m_db, *m_opt, m_session, this);
    // The review deletes itself on close. Its closed signal re-enables Results, reloads the list,
    // returns to the patient and shows this window again.
    m_review->setAttribute(Qt::WA_DeleteOnClose);
    button(QStringLiteral("results"))->setEnabled(false);
    connect(m_review, &ReviewWindow::closed, this, [this, id] {
        button(QStringLiteral("results"))->setEnabled(true);
        // The patient's count, date and time may have changed.
        reloadList();
        m_cursor->moveTo(PatientListCursor::Target::patient(id));
        show();
        activateWindow();
    });
    // "Measure" in the review: back on this patient, the measurement starts as by "Measurement".
    connect(m_review, &ReviewWindow::measureRequested, this, [this](const QString& patient) {
        m_cursor->moveTo(PatientListCursor::Target::patient(patient));
        m_cursor->whenSettled([this] {
            // Clicked only when the button exists and is enabled, so with daily averaging (see
            // attach) nothing starts.
            if (QPushButton* b = button(QStringLiteral("measurement")); b && b->isEnabled())
                b->click();
        });
    });
    m_review->open();
    m_review->show();
    m_review->raise();
    m_review->activateWindow();
    return m_review;
}

void MainWindow::openFilterWindow()
{
    if (!m_db || !m_opt)
        return;
    FilterWindow window(*m_db, *m_opt, m_session.filters, this);
    window.exec();
    // The query is updated after the modal window closes, whichever button closed it.
    m_query->after_filter_window(*m_db);
    reloadList();
}

void MainWindow::toggleCategoryPanel()
{
    // Ignored while a card is open.
    if (m_cardOpen)
        return;
    if (m_categoryPanel->isVisible()) {
        m_categoryPanel->hide();
        return;
    }
    // Opening refills the combo from the "cbcat" dictionary with an empty current text, then shows
    // the current row's fields.
    if (m_opt) {
        m_catCombo->clear();
        m_catCombo->addItems(PatientCardStore::read_dictionary(m_opt->programFolder, QStringLiteral("cbcat")));
        m_catCombo->setCurrentText(QString());
    }
    fillCategoryPanel();
    m_categoryPanel->show();
}

void MainWindow::fillCategoryPanel()
{
    // Without a model the record is empty and the three fields are cleared.
    const QSqlRecord r = m_model ? m_model->recordAt(m_grid->currentRow()) : QSqlRecord();
    m_catDiagnosis->setText(r.value(QStringLiteral("diagnoz")).toString());
    m_catCategory->setText(r.value(QStringLiteral("catfld")).toString());
    m_catNotes->setText(r.value(QStringLiteral("notes")).toString());
}

void MainWindow::useCategoryFilter()
{
    if (!m_logic)
        return;
    m_logic->useCategoryFilter(m_catCombo->currentText().trimmed());
    reloadList();
}

void MainWindow::useNoFilter()
{
    if (!m_logic)
        return;
    // Clears both the logic's filter and the query's join before the list is rebuilt, and hides
    // the category panel.
    m_logic->useNoFilter();
    m_query->clear_join();
    m_categoryPanel->hide();
    reloadList();
}

void MainWindow::setTitleRowColour(const QColor& colour)
{
    m_titleColour = colour;
    // The header takes the colour through a style sheet, and the model takes it once attached.
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background:%1; border:1px solid #B0B0B0; padding:2px; }")
            .arg(colour.name()));
    if (m_model)
        m_model->setTitleColour(colour.rgb());
}

void MainWindow::chooseTitleColour()
{
    const QColor chosen =
        QColorDialog::getColor(titleRowColour(), this, QString(), QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour and changes nothing.
    if (!chosen.isValid())
        return;
    setTitleRowColour(chosen);
    // Shows the number windows_colour_number gives for the colour's lower 24 bits, with the alpha
    // byte masked off.
    show_message(QString::number(windows_colour_number(chosen.rgb() & 0xFFFFFFu)), this);
}

// Returns the paths of the pictures written; the list is empty before attach.
QStringList MainWindow::takeScreenshots()
{
    if (!m_opt)
        return {};
    // Inside the data folder: the designed "C:\pics" has no counterpart here.
    return take_window_pictures(*this, m_opt->programFolder + QStringLiteral("pics"), "BMP").written;
}

void MainWindow::showFirstPatient(const std::function<void()>& then)
{
    // Runs after any waiting cursor moves so that they cannot move the row afterwards. It then
    // selects row 0 when the list has rows and calls then.
    auto first = [this, then] {
        if (m_model && m_model->rowCount() > 0)
            m_grid->setCurrentRow(0);
        then();
    };
    if (m_cursor)
        m_cursor->whenSettled(first);
    else
        first();
}

void MainWindow::showPopup(const QPoint& globalPos)
{
    if (!m_logic)
        return;
    // Works on the current row rather than the click position.
    const int row = m_grid->currentRow();
    const QString id = m_model->idAt(row);
    if (!m_logic->popupAllowed(id))
        return;
    QMenu menu(this);
    QAction* mark = menu.addAction(translate("Mark"));
    QAction* move = menu.addAction(m_logic->moveCaption(m_model->nameAt(row)));
    // Move is enabled only once something has been marked. Choosing it asks for confirmation,
    // calls moveMeasurements with the current id and reloads.
    move->setEnabled(m_logic->hasMark());
    QAction* chosen = menu.exec(globalPos);
    if (chosen == mark) {
        m_logic->mark(id, m_model->nameAt(row));
    } else if (chosen == move && ask_question(MainWindowLogic::moveQuestion(), this)) {
        m_logic->moveMeasurements(id);
        reloadList();
    }
}

void MainWindow::deleteCurrentPatient()
{
    if (!m_logic || !m_model)
        return;
    const int row = m_grid->currentRow();
    const QString id = m_model->idAt(row);
    // Ids that is_real_patient rejects are left alone.
    if (!MainWindowLogic::is_real_patient(id))
        return;
    // The cursor goes to the next row first, so the list stays where the user was.
    const QString next = m_model->idAt(row + 1 < m_model->rowCount() ? row + 1 : row - 1);
    m_logic->deletePatient(id);
    reloadList();
    m_cursor->moveTo(PatientListCursor::Target::patient(next));
}

void MainWindow::searchByName(const QString& text)
{
    // Each edit moves the cursor to the first match through the cursor's name target.
    if (m_cursor)
        m_cursor->moveTo(PatientListCursor::Target::name(text));
}

void MainWindow::searchByDate(const QString& text)
{
    if (m_cursor)
        m_cursor->moveTo(PatientListCursor::Target::date(text));
}

bool MainWindow::cursorPending() const
{
    return m_cursor && m_cursor->pending();
}

void MainWindow::onRefreshTimer()
{
    // The review window works on the list's rows; the refresh waits until it closes.
    if (!m_opt || m_review)
        return;
    // Each handled tick restarts the single-shot timer with the interval derived from autorefreshv
    // and records that interval in m_remainingMs.
    m_refresh->start(MainWindowLogic::refresh_interval_ms(m_opt->autorefreshv));
    m_remainingMs = MainWindowLogic::refresh_interval_ms(m_opt->autorefreshv);
    const bool open = m_db && m_db->isOpen();
    // The clock is shown only with networking on and the database closed.
    m_clock->setVisible(m_opt->networking == 1 && !open);
    m_clock->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    // The list is reloaded only with the database open and either networking or automatic recount
    // on.
    if (open && (m_opt->networking == 1 || m_opt->autorecount == 1)) {
        reloadList();
        m_lastRefreshed->setText(translate("Last refreshed at ") + QTime::currentTime().toString(QStringLiteral("hh:mm")));
        m_lastRefreshed->show();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down in the name search move the grid cursor and hand the focus to the grid.
    if (watched == m_searchName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_grid->setFocus();
            const int step = key == Qt::Key_Up ? -1 : 1;
            if (m_cursor)
                m_cursor->moveTo(PatientListCursor::Target::stepBy(step));
            else
                m_grid->stepCursor(step);
            // The key is consumed so the line edit does not handle it as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Counts are refreshed on every show, and the grid takes focus so keys go to the list.
    refreshCounts();
    m_grid->setFocus();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The action column is refreshed whenever the window becomes active again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshButtons();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Before attach nothing is saved. Otherwise the logic prepares for exit and both selections
    // are written to the program folder; the close itself goes ahead either way.
    if (m_logic) {
        m_logic->prepareExit();
        const Selections& sel = m_session.selections;
        save_selection(sel.patients, m_opt->programFolder, kPatientSelectionFile);
        save_selection(sel.measurements, m_opt->programFolder, kMeasurementSelectionFile);
    }
    QMainWindow::closeEvent(event);
}

}
