/*
 * Settings dialog over OptionsLogic. The check boxes come from OptionsLogic::checks and are split
 * into three groups, each a run of that list between a named first and last entry. Each toggle
 * goes straight to the logic, while the number boxes kept in m_numbers reach it only in save. The
 * port search runs in the logic and reports through the searchProgress and searchFinished signals,
 * which move the bar and refill the port list. Buttons that open other windows are registered by
 * name and stay disabled until setOpener gives them an action.
 */
#include "ui/optionswindow.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "screens/dictionarylogic.h"
#include "ui/actioncolumn.h"
#include "ui/captions.h"
#include "ui/questionwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Linear search by name in checks order; -1 when no entry has that name.
int index_of(const char* name)
{
    const auto& checks = OptionsLogic::checks();
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (QLatin1String(checks[i].name) == QLatin1String(name))
            return static_cast<int>(i);
    return -1;
}

// The report options, the analysis and display switches, the list and database switches.
struct CheckGroup {
    // Marked for translation and translated where the group box is built.
    const char* title;
    // first and last are check names bounding an inclusive run in checks order, so a group depends
    // on the order of that list.
    const char* first;
    const char* last;
};
constexpr CheckGroup kGroups[] = {
    {TV_TR_NOOP("Protocol"), "biologicalAge", "normalScale"},
    {TV_TR_NOOP("Estimation"), "PreCap", "show"},
    {TV_TR_NOOP("Database"), "networking", "local_copys"},
};

} // namespace

OptionsWindow::OptionsWindow(TOptionData& options, SecretStore* secrets, QWidget* parent)
    : QDialog(parent)
    , m_logic(options, secrets)
    , m_port(new QComboBox(this))
    , m_portType(new QComboBox(this))
    , m_language(new QComboBox(this))
    , m_auto(new QPushButton(translate("Auto"), this))
    , m_progress(new QProgressBar(this))
    , m_searchNote(new QLabel(this))
{
    setWindowTitle(translate("Settings"));
    setObjectName(QStringLiteral("optionsWindow"));
    auto* layout = new QHBoxLayout(this);

    // Three columns: the report options, the estimations, and the database with the device.
    auto* columns = new QHBoxLayout;
    // The first two groups each take a column; the third shares the last column with the Device
    // box.
    QWidget* groups[3];
    for (int g = 0; g < 3; ++g)
        groups[g] = buildChecks(this, index_of(kGroups[g].first), index_of(kGroups[g].last), translate(kGroups[g].title));
    columns->addWidget(groups[0], 0, Qt::AlignTop);
    columns->addWidget(groups[1], 0, Qt::AlignTop);
    auto* third = new QVBoxLayout;
    third->addWidget(groups[2]);

    auto* device = new QGroupBox(translate("Device"), this);
    auto* form = new QFormLayout(device);
    auto* portRow = new QHBoxLayout;
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setMinimumWidth(160);
    m_auto->setObjectName(QStringLiteral("auto"));
    portRow->addWidget(m_port, 1);
    portRow->addWidget(m_auto);
    form->addRow(translate("Port №"), portRow);
    // The search runs on timers: the bar moves and the window answers meanwhile.
    m_progress->setObjectName(QStringLiteral("searchProgress"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(10);
    m_progress->hide();
    m_searchNote->setObjectName(QStringLiteral("searchNote"));
    m_searchNote->setWordWrap(true);
    m_searchNote->hide();
    form->addRow(m_progress);
    form->addRow(m_searchNote);
    m_portType->setObjectName(QStringLiteral("portType"));
    m_portType->addItems(OptionsLogic::port_types());
    m_portType->setCurrentIndex(m_logic.portType());
    form->addRow(translate("Port type"), m_portType);
    form->addRow(translate("Верхнее знач. пульса (70..200)"), addNumber(OptionsLogic::Number::MaxPulse, 60));
    form->addRow(translate("Controlled compression speed after (mm)"), addNumber(OptionsLogic::Number::CompressionAfter, 60));
    m_language->setObjectName(QStringLiteral("language"));
    m_language->addItems(OptionsLogic::language_names());
    m_language->setCurrentIndex(m_logic.languageIndex());
    form->addRow(translate("Language"), m_language);
    third->addWidget(device);
    third->addStretch();
    columns->addLayout(third);
    layout->addLayout(columns, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(addButton(QStringLiteral("requisites"), "Requisites"));
    side->addWidget(addButton(QStringLiteral("bpLevels"), "BP Levels classification"));
    side->addWidget(addButton(QStringLiteral("normatives"), "Parameter normatives"));
    side->addWidget(addButton(QStringLiteral("monitoring"), "Monitoring"));
    side->addWidget(addButton(QStringLiteral("databaseService"), "Сервис базы данных"));
    side->addWidget(addButton(QStringLiteral("dataServer"), "Data Server"));
    // These two are checkable, but their checked state is reset from the logic after each click by
    // refreshModeButtons, not left to the click's own toggle.
    QPushButton* domestic = addButton(QStringLiteral("domestic"), "Domestic mode");
    QPushButton* vp = addButton(QStringLiteral("vp"), "Режим ВД");
    for (QPushButton* b : {domestic, vp}) {
        b->setCheckable(true);
        side->addWidget(b);
    }
    auto* dictionaries = new QGroupBox(translate("Dictionaries"), this);
    auto* dictLayout = new QVBoxLayout(dictionaries);
    // One button per dictionary, with the dictionary's file as its name.
    for (const DictionaryInfo& d : DictionaryLogic::dictionaries())
        dictLayout->addWidget(addButton(QLatin1String(d.file), d.caption));
    side->addWidget(dictionaries);
    side->addStretch();
    QPushButton* saveButton = addButton(QStringLiteral("save"), "Save");
    QPushButton* back = addButton(QStringLiteral("back"), "Back");
    side->addWidget(saveButton);
    side->addWidget(back);
    layout->addLayout(side);

    // Buttons that open windows stay disabled until someone gives them an opener.
    for (const char* name : {"requisites", "bpLevels", "normatives", "monitoring", "databaseService", "dataServer"})
        ActionColumn::mark_not_available(button(QLatin1String(name)));
    for (const DictionaryInfo& d : DictionaryLogic::dictionaries())
        ActionColumn::mark_not_available(button(QLatin1String(d.file)));

    fillPorts();
    refreshModeButtons();
    connect(m_port, &QComboBox::activated, this, [this](int index) {
        // The port list is fetched again and indexed by the combo position, which assumes it
        // matches the list fillPorts used; an index out of range is ignored.
        const QList<PortEntry> ports = m_logic.ports();
        if (index >= 0 && index < ports.size())
            m_logic.choosePort(ports.at(index));
    });
    connect(m_auto, &QPushButton::clicked, this, [this] {
        // Auto is disabled while the search runs; onSearchFinished enables it again.
        m_auto->setEnabled(false);
        m_progress->setValue(0);
        m_progress->show();
        m_searchNote->setText(translate("Searching for the device..."));
        m_searchNote->show();
        m_logic.startPortSearch();
    });
    connect(&m_logic, &OptionsLogic::searchProgress, this, [this](int index, int total) {
        // A maximum of at least 1 keeps a total of 0 from giving a 0..0 range, which QProgressBar
        // draws as a busy indicator.
        m_progress->setMaximum(std::max(1, total));
        m_progress->setValue(index);
    });
    connect(&m_logic, &OptionsLogic::searchFinished, this, &OptionsWindow::onSearchFinished);
    connect(m_portType, &QComboBox::activated, this, [this](int index) { m_logic.setPortType(index); });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        // Open windows are retranslated only when setLanguage returns true.
        if (m_logic.setLanguage(index))
            retranslate_open_windows();
    });
    connect(domestic, &QPushButton::clicked, this, [this] {
        m_logic.toggleDomestic();
        refreshModeButtons();
    });
    connect(vp, &QPushButton::clicked, this, [this] {
        m_logic.toggleVp();
        refreshModeButtons();
    });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // A failed save keeps the dialog open; only success accepts it.
        if (save())
            accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* OptionsWindow::buildChecks(QWidget* parent, int first, int last, const QString& title)
{
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    const auto& checks = OptionsLogic::checks();
    // The run from first to last is inclusive. A first index of -1 fails the i >= 0 test, so an
    // unknown first name gives an empty group.
    for (int i = first; i >= 0 && i <= last; ++i) {
        const OptionsLogic::Check& c = checks[static_cast<std::size_t>(i)];
        auto* box = new QCheckBox(translate(c.caption), group);
        box->setObjectName(QLatin1String(c.name));
        box->setChecked(m_logic.checked(c.name));
        // Only the name pointer from the static check table is captured, not the Check itself.
        connect(box, &QCheckBox::toggled, this, [this, name = c.name](bool on) { m_logic.setChecked(name, on); });
        const QLatin1String name(c.name);
        if (name == QLatin1String("osccorr2")) {
            // "+" belongs beside "Arythmia", one row up.
            grid->addWidget(box, grid->rowCount() - 1, 1);
            continue;
        }
        const int row = grid->rowCount();
        grid->addWidget(box, row, 0);
        // Three checks carry a number box in column 1 of their row: the systolic threshold, the
        // SVR limit with a label in front, and the refresh interval with "min." after it.
        if (name == QLatin1String("systolicThreshold")) {
            grid->addWidget(addNumber(OptionsLogic::Number::SystolicThreshold, 40), row, 1);
        } else if (name == QLatin1String("PreCap")) {
            auto* limit = new QHBoxLayout;
            limit->addWidget(new QLabel(translate("SVR Limit (1..20)"), group));
            limit->addWidget(addNumber(OptionsLogic::Number::SvrLimit, 40));
            grid->addLayout(limit, row, 1);
        } else if (name == QLatin1String("autorefresh")) {
            auto* every = new QHBoxLayout;
            every->addWidget(addNumber(OptionsLogic::Number::RefreshMinutes, 40));
            every->addWidget(new QLabel(translate("min."), group));
            grid->addLayout(every, row, 1);
        }
    }
    return group;
}

// The box starts with the logic's text and is named "number" plus the enum's integer. The map key
// is that integer, so a second box for the same Number replaces the first in m_numbers.
QLineEdit* OptionsWindow::addNumber(OptionsLogic::Number box, int width)
{
    auto* edit = new QLineEdit(m_logic.numberText(box), this);
    edit->setObjectName(QStringLiteral("number%1").arg(static_cast<int>(box)));
    edit->setMaximumWidth(width);
    m_numbers.insert(static_cast<int>(box), edit);
    return edit;
}

QPushButton* OptionsWindow::addButton(const QString& name, const char* caption)
{
    auto* b = new QPushButton(translate(caption), this);
    b->setObjectName(name);
    m_buttons.insert(name, b);
    return b;
}

void OptionsWindow::setOpener(const QString& name, std::function<void()> open)
{
    // An unknown name is ignored. Each call adds another connection, so two calls on one button
    // make a click run both openers.
    QPushButton* b = button(name);
    if (!b)
        return;
    b->setEnabled(true);
    b->setToolTip(QString());
    connect(b, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
}

QPushButton* OptionsWindow::button(const QString& name) const
{
    return m_buttons.value(name);
}

QLineEdit* OptionsWindow::numberBox(OptionsLogic::Number box) const
{
    return m_numbers.value(static_cast<int>(box));
}

void OptionsWindow::fillPorts()
{
    const QList<PortEntry> ports = m_logic.ports();
    m_port->clear();
    for (const PortEntry& p : ports)
        m_port->addItem(OptionsLogic::port_label(p));
    // The current entry is whatever index the logic computes for this list.
    m_port->setCurrentIndex(m_logic.currentPortIndex(ports));
}

void OptionsWindow::onSearchFinished(int found)
{
    m_progress->hide();
    m_auto->setEnabled(true);
    fillPorts();
    // A positive found is the port number shown in the note; zero or less means no port answered.
    m_searchNote->setText(found > 0 ? translate("Device found on port %1").arg(found)
                                    : translate("The device did not answer on any port"));
}

void OptionsWindow::refreshModeButtons()
{
    button(QStringLiteral("domestic"))->setChecked(m_logic.domestic());
    button(QStringLiteral("vp"))->setChecked(m_logic.vp());
}

bool OptionsWindow::save()
{
    // Every number box is written to the logic before saving. Afterwards each box is reloaded from
    // numberText, so it shows what the logic holds, even when the save failed.
    for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it)
        m_logic.setNumberText(static_cast<OptionsLogic::Number>(it.key()), it.value()->text());
    const bool saved = m_logic.save();
    for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it)
        it.value()->setText(m_logic.numberText(static_cast<OptionsLogic::Number>(it.key())));
    if (!saved)
        show_message(translate("Error writing"), this);
    return saved;
}

}
