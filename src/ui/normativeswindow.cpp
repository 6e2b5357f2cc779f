/*
 * Dialog over NormativesLogic for choosing, viewing, editing, saving and deleting normative sets;
 * further buttons open the pediatric workbooks in the desktop's spreadsheet program and open the
 * rules editor. fillList lists the set names, with a check mark on the current one. showSet asks
 * the logic to select a name, copies its name, state, comment and one row per parameter into the
 * widgets, and leaves them read-only. Edit and Add unlock the fields through setEditing. save
 * hands every row and the header texts to the logic, saves under the typed name, and rebuilds the
 * list and the table from the logic. Buttons are registered by name in addButton and looked up
 * through button.
 */
#include "ui/normativeswindow.h"

#include "ui/ruleseditorwindow.h"

#include "analysis/parametertable.h"
#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tv {

namespace {

// Column indexes of m_rows; ColumnCount (five) sizes the table.
enum Column { Name, Unit, Min, Max, Shown, ColumnCount };

// Name and unit cells can be seen but not selected or edited, in any mode.
QTableWidgetItem* fixed_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}

// m_rows is created with one row per parameter. setEditing and save read items in every row, so
// showSet has to fill them first, which the constructor does before any button can be clicked.
NormativesWindow::NormativesWindow(TOptionData& options, SecretStore* secrets, QWidget* parent)
    : QDialog(parent)
    , m_logic(options, secrets)
    , m_sets(new QListWidget(this))
    , m_name(new QLineEdit(this))
    , m_state(new QLineEdit(this))
    , m_comment(new QLineEdit(this))
    , m_rows(new QTableWidget(kParameterCount, ColumnCount, this))
    , m_note(new QLabel(this))
{
    setWindowTitle(translate(NormativesLogic::caption()));
    setObjectName(QStringLiteral("normativesWindow"));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    m_sets->setObjectName(QStringLiteral("sets"));
    m_sets->setMaximumWidth(220);
    left->addWidget(m_sets, 1);
    // Each pair is an object name and an untranslated caption; addButton translates the caption.
    for (auto [name, caption] : {std::pair{"edit", "Edit"}, {"save", "Save"}, {"delete", "Delete"}, {"add", "Add"},
                                 {"default", "Default"}})
        left->addWidget(addButton(QLatin1String(name), caption));
    layout->addLayout(left);

    auto* middle = new QVBoxLayout;
    auto* head = new QFormLayout;
    m_name->setObjectName(QStringLiteral("name"));
    head->addRow(translate("Set name"), m_name);
    head->addRow(QStringLiteral("Cостояние, для которого применяются нормы:"), m_state);
    head->addRow(QStringLiteral("Комментарий:"), m_comment);
    middle->addLayout(head);
    m_rows->setObjectName(QStringLiteral("rows"));
    m_rows->setHorizontalHeaderLabels({translate("Parameter"), translate("Unit"), QStringLiteral("Min"),
                                       QStringLiteral("Max"), translate("Shown")});
    m_rows->verticalHeader()->hide();
    m_rows->verticalHeader()->setDefaultSectionSize(m_rows->fontMetrics().height() + 6);
    m_rows->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    for (int c : {Unit, Min, Max, Shown})
        m_rows->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The height holds every parameter row plus one header row at the per-row height set above,
    // plus 8 px.
    m_rows->setMinimumSize(560, (kParameterCount + 1) * (m_rows->fontMetrics().height() + 6) + 8);
    middle->addWidget(m_rows, 1);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setStyleSheet(QStringLiteral("color:#b00000"));
    middle->addWidget(m_note);
    layout->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    auto* pediatric = new QGroupBox(translate("Pediatric"), this);
    auto* ped = new QGridLayout(pediatric);
    ped->addWidget(addButton(QStringLiteral("percentiles"), "Edit pediatric percentiles table"), 0, 0);
    ped->addWidget(addButton(QStringLiteral("percentilesDefault"), "Default"), 0, 1);
    ped->addWidget(addButton(QStringLiteral("normatives"), "Edit pediatric normatives table"), 1, 0);
    ped->addWidget(addButton(QStringLiteral("normativesDefault"), "Default"), 1, 1);
    right->addWidget(pediatric);
    right->addWidget(addButton(QStringLiteral("rules"), "Automatic Data Analysis"));
    right->addStretch();
    right->addWidget(addButton(QStringLiteral("back"), "Back"));
    layout->addLayout(right);

    // The list is filled before showSet so that showSet can find and select the shown set's item.
    fillList();
    showSet(m_logic.name());

    connect(m_sets, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        // Empty text (a cleared list) and the set already shown are both ignored, so selecting an
        // item only loads a different set.
        if (!name.isEmpty() && name != m_logic.name())
            showSet(name);
    });
    connect(button(QStringLiteral("edit")), &QPushButton::clicked, this, [this] {
        m_logic.startEditing();
        setEditing(true);
    });
    connect(button(QStringLiteral("save")), &QPushButton::clicked, this, &NormativesWindow::save);
    connect(button(QStringLiteral("delete")), &QPushButton::clicked, this, &NormativesWindow::removeShown);
    // After add, the name box is emptied and focused; save later uses whatever name is typed
    // there.
    connect(button(QStringLiteral("add")), &QPushButton::clicked, this, [this] {
        m_logic.add();
        m_name->clear();
        setEditing(true);
        m_name->setFocus();
    });
    // The list and the table are rebuilt from the logic whether or not the restore succeeded.
    connect(button(QStringLiteral("default")), &QPushButton::clicked, this, [this] {
        QString message;
        if (m_logic.restoreFactory(&message) != NormativesLogic::Outcome::Done)
            show_message(message, this);
        fillList();
        showSet(m_logic.name());
    });
    connect(button(QStringLiteral("percentilesDefault")), &QPushButton::clicked, this, [this] {
        if (!m_logic.copyRestingPercentiles())
            show_message(translate("Nothing to copy"), this);
    });
    connect(button(QStringLiteral("normativesDefault")), &QPushButton::clicked, this, [this] {
        if (!m_logic.copyRestingNormatives())
            show_message(translate("Nothing to copy"), this);
    });
    connect(button(QStringLiteral("percentiles")), &QPushButton::clicked, this,
            [this] { openWorkbook(m_logic.percentilesWorkbook()); });
    connect(button(QStringLiteral("normatives")), &QPushButton::clicked, this,
            [this] { openWorkbook(m_logic.normativesWorkbook()); });
    // The rules editor runs modally on the logic's rules file.
    connect(button(QStringLiteral("rules")), &QPushButton::clicked, this, [this] {
        RulesEditorWindow editor(m_logic.rulesFile(), this);
        editor.exec();
    });
    connect(button(QStringLiteral("back")), &QPushButton::clicked, this, &QDialog::reject);
}

// A second button with the same name would replace the first in the lookup map.
QPushButton* NormativesWindow::addButton(const QString& name, const char* caption)
{
    auto* b = new QPushButton(translate(caption), this);
    b->setObjectName(name);
    m_buttons.insert(name, b);
    return b;
}

void NormativesWindow::fillList()
{
    // Blocking the list's signals stops clear and the new items from firing currentTextChanged and
    // calling showSet.
    const QSignalBlocker quiet(m_sets);
    m_sets->clear();
    for (const QString& n : m_logic.names()) {
        auto* item = new QListWidgetItem(n, m_sets);
        // The current set carries the check mark; the user chooses by selecting.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(n == m_logic.current() ? Qt::Checked : Qt::Unchecked);
    }
}

void NormativesWindow::showSet(const QString& name)
{
    // Said on the window, not in a message: the window also opens on a folder without sets.
    const bool read = m_logic.select(name);
    // When select returns false, the note names the damaged file, but the fields below are still
    // filled from whatever set() returns.
    m_note->setText(read ? QString() : translate("The normative set file is damaged"));
    m_note->setVisible(!read);
    const QList<QListWidgetItem*> found = m_sets->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) {
        const QSignalBlocker quiet(m_sets);
        m_sets->setCurrentItem(found.first());
    }
    m_name->setText(m_logic.name());
    const TMMax& set = m_logic.set();
    m_state->setText(QString::fromStdString(set.StateName));
    m_comment->setText(QString::fromStdString(set.Comment));
    for (int i = 0; i < kParameterCount; ++i) {
        // A missing row shows limits formatted from 0 and an unchecked Shown box.
        const TMMaxRow* r = set.row(i);
        m_rows->setItem(i, Name, fixed_item(NormativesLogic::parameter_name(i)));
        m_rows->setItem(i, Unit, fixed_item(NormativesLogic::parameter_unit(i)));
        m_rows->setItem(i, Min, new QTableWidgetItem(NormativesLogic::limit_text(i, r ? r->Min : 0)));
        m_rows->setItem(i, Max, new QTableWidgetItem(NormativesLogic::limit_text(i, r ? r->Max : 0)));
        auto* shown = new QTableWidgetItem;
        shown->setCheckState(r && r->Shown == 1 ? Qt::Checked : Qt::Unchecked);
        m_rows->setItem(i, Shown, shown);
    }
    // Every showSet ends read-only, so switching sets drops any Edit or Add mode.
    setEditing(false);
}

void NormativesWindow::setEditing(bool on)
{
    m_name->setReadOnly(!on);
    m_state->setReadOnly(!on);
    m_comment->setReadOnly(!on);
    for (int i = 0; i < kParameterCount; ++i) {
        // In edit mode only Min and Max become editable and only Shown becomes checkable; Name and
        // Unit keep their read-only flags.
        for (int c : {Min, Max})
            m_rows->item(i, c)->setFlags(on ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_rows->item(i, Shown)->setFlags(on ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
    }
    button(QStringLiteral("save"))->setEnabled(on);
}

bool NormativesWindow::save()
{
    for (int i = 0; i < kParameterCount; ++i) {
        // Rows go to the logic one by one; the first row that is not accepted stops the save with
        // the cursor on its Min cell, and rows before it have already been passed to setRow.
        if (!m_logic.setRow(i, m_rows->item(i, Min)->text(), m_rows->item(i, Max)->text(),
                            m_rows->item(i, Shown)->checkState() == Qt::Checked)) {
            show_message(translate("Not a number") + QStringLiteral(": ") + NormativesLogic::parameter_name(i), this);
            m_rows->setCurrentCell(i, Min);
            return false;
        }
    }
    m_logic.set().StateName = m_state->text().trimmed().toStdString();
    m_logic.set().Comment = m_comment->text().trimmed().toStdString();
    const QString name = m_name->text().trimmed();
    QString message;
    // The first save does not overwrite. If the logic needs confirmation, its message is asked
    // with OK/Cancel and the save repeats with overwrite allowed; any outcome other than Done
    // shows the logic's message.
    NormativesLogic::Outcome outcome = m_logic.save(name, false, &message);
    if (outcome == NormativesLogic::Outcome::NeedsConfirmation) {
        if (!ask_question(message, this, QStringLiteral("OK"), translate("Cancel")))
            return false;
        outcome = m_logic.save(name, true, &message);
    }
    if (outcome != NormativesLogic::Outcome::Done) {
        show_message(message, this);
        return false;
    }
    fillList();
    showSet(name);
    return true;
}

bool NormativesWindow::removeShown()
{
    const QString name = m_logic.name();
    // The resting set is refused before the confirmation question.
    if (name == m_logic.restingName()) {
        show_message(translate("This set cannot be deleted"), this);
        return false;
    }
    if (!ask_question(NormativesLogic::delete_question(), this, translate("Delete"), translate("Cancel")))
        return false;
    QString message;
    if (m_logic.remove(name, &message) != NormativesLogic::Outcome::Done) {
        show_message(message, this);
        return false;
    }
    fillList();
    // After removal, the logic's current name decides which set is shown.
    showSet(m_logic.name());
    return true;
}

void NormativesWindow::openWorkbook(const QString& path)
{
    // The desktop's spreadsheet program edits the workbook.
    if (!QFileInfo::exists(path) || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        show_message(translate("File not found") + QLatin1Char('\n') + QFileInfo(path).fileName(), this);
}

}
