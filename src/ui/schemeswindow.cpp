/*
 * Lists one patient's treatment schemes held by the scheme logic and forwards row clicks and
 * button presses to it. After each action, showState copies the logic's title and enabled flags
 * onto the buttons and editor fields. Showing the dialog, saving and finishing call relist, which
 * reactivates the logic and rebuilds every row from its list. Print builds the patient's scheme
 * report from the database and protocol settings and opens it in a preview. scheme_origin supplies
 * the logic with the workstation code read from the requisites and the central-workstation option.
 */
#include "ui/schemeswindow.h"

#include "core/reqs.h"
#include "core/translation.h"
#include "report/protocoljob.h"
#include "report/schemereport.h"
#include "ui/questionwindow.h"
#include "ui/reportpreview.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// Blue foreground given to every cell of rows whose type is "c2a".
const QColor kCentralText(0x00, 0x00, 0xFF);

// Stored "yyyy-mm-dd hh:nn:ss" as the user reads dates.
QString shown_time(const QString& stored)
{
    // A full stored timestamp becomes dd.MM.yyyy hh:mm with the seconds dropped, and a date alone
    // becomes dd.MM.yyyy. Any other text, including an empty one, is returned unchanged.
    const QDateTime t = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (t.isValid())
        return t.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const QDate d = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : stored;
}

} // namespace

SchemeOrigin scheme_origin(const TOptionData& options)
{
    // The requisites are read from the program folder each call, and the code is trimmed of
    // surrounding spaces.
    TReqs reqs;
    load_requisites(reqs, options.programFolder);
    return {reqs.armcode.trimmed(), options.centralawp};
}

SchemesWindow::SchemesWindow(Tdbform& db, const TOptionData& options, const QString& patientId,
                             const QString& patientName, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_options(options)
    , m_patientId(patientId)
    , m_logic(db, scheme_origin(options), patientId, patientName)
    , m_table(new QTableWidget(0, ColumnCount, this))
    , m_doctor(new QLineEdit(this))
    , m_consulting(new QLineEdit(this))
    , m_text(new QPlainTextEdit(this))
    , m_add(new QPushButton(translate("Add"), this))
    , m_edit(new QPushButton(translate("Edit"), this))
    , m_save(new QPushButton(translate("Save"), this))
    , m_finish(new QPushButton(translate("Finish"), this))
    , m_print(new QPushButton(translate("Print"), this))
    , m_back(new QPushButton(translate("Back"), this))
{
    setWindowTitle(m_logic.title());
    m_table->setHorizontalHeaderLabels({translate("Started"), translate("Finished"), translate("Name "),
                                        translate("Medical appointments"), translate("Scheme set by"),
                                        translate("AWP code"), QString(), QString(), translate("№"), QString()});
    // The hidden columns are still filled in relist, so their values stay in the table.
    for (int hidden : {Id, Edited, Type})
        m_table->setColumnHidden(hidden, true);
    // The "№" belongs in front, where the eye starts.
    m_table->horizontalHeader()->moveSection(Number, 0);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(Appointments, QHeaderView::Stretch);
    m_table->setColumnWidth(Started, 115);
    m_table->setColumnWidth(Finished, 115);
    m_table->setColumnWidth(Name, 60); // this window writes no names; older entries may have one
    m_table->setColumnWidth(SetBy, 150);
    m_table->setColumnWidth(AwpCode, 80);
    m_table->setColumnWidth(Number, 36);

    m_text->setPlaceholderText(translate("Medical appointments"));
    auto* editor = new QFormLayout;
    editor->addRow(translate("Doctor"), m_doctor);
    editor->addRow(translate("Consulting doctor"), m_consulting);
    editor->addRow(translate("Medical appointments"), m_text);
    m_text->setMaximumHeight(110);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_add, m_edit, m_save, m_finish, m_print})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    m_finish->setToolTip(translate("Finish treatment"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(editor);
    layout->addLayout(buttons);

    // The clicked row index is the logical row, unaffected by the moved "№" section, and matches
    // the order of the logic's rows.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        m_logic.clickRow(row);
        showState();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_logic.add();
        showState();
        // Focus goes to the appointments text so a new entry can be typed at once.
        m_text->setFocus();
    });
    connect(m_edit, &QPushButton::clicked, this, &SchemesWindow::onEdit);
    connect(m_save, &QPushButton::clicked, this, &SchemesWindow::onSave);
    connect(m_finish, &QPushButton::clicked, this, [this] { onFinish(); });
    connect(m_print, &QPushButton::clicked, this, &SchemesWindow::print);
    // The logic is told first. The dialog then closes as accepted even though the user pressed
    // "Back".
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_logic.back();
        accept();
    });
    resize(900, 560);
    relist();
}

// Relisting on every show picks up changes made while the dialog was hidden. The constructor has
// already listed once.
void SchemesWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    relist();
}

void SchemesWindow::relist()
{
    // activate must come before rows(), which is read right after it.
    m_logic.activate();
    const std::vector<SchemeListEntry>& rows = m_logic.rows();
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const SchemeListEntry& e = rows[static_cast<std::size_t>(i)];
        // "Finished" tells when the treatment was ended; the written end is the saving moment.
        const QStringList cells{shown_time(e.started), e.completed ? shown_time(e.completedOn) : QString(), e.name,
                                e.appointments, e.setBy, e.awpCode, e.id, e.edited, QString::number(e.number), e.type};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (e.type == QLatin1String("c2a"))
                item->setForeground(kCentralText);
            if (c == Number)
                item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(i, c, item);
        }
    }
    // Each row as tall as its wrapped appointments, with a little air.
    m_table->resizeRowsToContents();
    // Rows never shrink below the default height. For example, with a default of 30, content 20
    // gives 24 and so 30, while content 50 gives 54.
    const int least = m_table->verticalHeader()->defaultSectionSize();
    for (int i = 0; i < m_table->rowCount(); ++i)
        m_table->setRowHeight(i, std::max(least, m_table->rowHeight(i) + 4));
    showState();
}

void SchemesWindow::showState()
{
    setWindowTitle(m_logic.title());
    m_add->setEnabled(m_logic.addEnabled());
    m_edit->setEnabled(m_logic.editEnabled());
    m_save->setEnabled(m_logic.saveEnabled());
    m_finish->setEnabled(m_logic.finishEnabled());
    m_doctor->setEnabled(m_logic.editorEnabled());
    m_text->setEnabled(m_logic.editorEnabled());
    m_consulting->setEnabled(m_logic.consultingEnabled());
    // A disabled editor is also emptied, so text from a previous entry does not carry over into
    // the next add or edit.
    if (!m_logic.editorEnabled()) {
        m_doctor->clear();
        m_consulting->clear();
        m_text->clear();
    }
}

void SchemesWindow::onEdit()
{
    const QString message = m_logic.edit();
    if (!message.isEmpty())
        show_message(translate(message), this);
    // The fields are filled from the logic even when a message was shown. The consulting field
    // always starts empty.
    m_doctor->setText(m_logic.editorDoctor());
    m_text->setPlainText(m_logic.editorAppointments());
    m_consulting->clear();
    showState();
    m_text->setFocus();
}

void SchemesWindow::onSave()
{
    const QString message = m_logic.save(m_doctor->text(), m_consulting->text(), m_text->toPlainText());
    // On a message the list is not rebuilt, so the typed text stays in the fields to be corrected.
    if (!message.isEmpty()) {
        show_message(translate(message), this);
        return;
    }
    relist();
}

// A given `confirmed` skips the question, and an empty one asks. The enabled check comes first, so
// no question appears while finishing is disabled.
void SchemesWindow::onFinish(std::optional<bool> confirmed)
{
    if (!m_logic.finishEnabled())
        return;
    if (!confirmed)
        confirmed = ask_question(translate("Are you sure?"), this);
    if (!*confirmed)
        return;
    if (!m_logic.finish())
        show_message(translate("The scheme could not be saved"), this);
    // The list is rebuilt even after a failed finish, so it shows what the logic now holds.
    relist();
}

void SchemesWindow::print()
{
    report::Report r;
    QString problem;
    // The wait cursor covers only the building and is restored before any message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = patient_scheme_report(m_db, protocol_settings(m_options), m_patientId, r, &problem);
    QApplication::restoreOverrideCursor();
    if (!built) {
        show_message(problem, this);
        return;
    }
    preview_report(std::move(r), this);
}

}
