/*
 * Edits the report requisites and the workstation data held by RequisitesLogic. The constructor
 * copies the logic's values into line edits named after their fields, a plain text list of
 * additional AWPs and a type combo box. save reads the boxes back by name through field, writes
 * them into the logic and asks it to persist them, keeping the dialog open with the logic's
 * message when that is refused. Only a successful save closes the dialog as accepted.
 */
#include "ui/requisiteswindow.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Each line edit gets the requisite's field name as its object name, and field and save find it
// again by that name later.
QLineEdit* text_box(QWidget* parent, const char* name, const QString& value)
{
    auto* edit = new QLineEdit(value, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(360);
    return edit;
}

} // namespace

// m_logic is built from the options before the body runs, so its requisites are already loaded
// when the boxes are filled below.
RequisitesWindow::RequisitesWindow(TOptionData& options, QWidget* parent) : QDialog(parent), m_logic(options)
{
    setWindowTitle(translate(RequisitesLogic::caption()));
    const TReqs& r = m_logic.requisites;
    auto* layout = new QVBoxLayout(this);

    auto* institution = new QFormLayout;
    institution->addRow(translate("Establishment"), text_box(this, "nm", r.nm));
    institution->addRow(translate("Department"), text_box(this, "divnm", r.divnm));
    institution->addRow(translate("Examination name"), text_box(this, "inm", r.inm));
    institution->addRow(translate("Output document title"), text_box(this, "docnm", r.docnm));
    layout->addLayout(institution);

    auto* signing = new QGroupBox(translate("Signing part data"), this);
    auto* signingForm = new QFormLayout(signing);
    signingForm->addRow(translate("Doctor"), text_box(signing, "doctnm", r.doctnm));
    signingForm->addRow(translate("Phone/Fax"), text_box(signing, "addr", r.addr));
    layout->addWidget(signing);

    auto* awp = new QGroupBox(translate("AWP"), this);
    auto* awpForm = new QFormLayout(awp);
    QLineEdit* code = text_box(awp, "armcode", r.armcode);
    // Typing stops at 13 characters, the upper end of the range the label states.
    code->setMaxLength(13);
    awpForm->addRow(translate("AWP code") + QStringLiteral(" (5-13 ") + translate("symbols") + QLatin1Char(')'), code);
    // The additional AWPs are edited one per line, joined here with line breaks and split again in
    // save.
    m_awps = new QPlainTextEdit(m_logic.additionalAwps.join(QLatin1Char('\n')), awp);
    m_awps->setObjectName(QStringLiteral("awps"));
    m_awps->setFixedHeight(60);
    awpForm->addRow(translate("Additional AWPs"), m_awps);
    m_type = new QComboBox(awp);
    for (const QString& t : RequisitesLogic::awp_types())
        m_type->addItem(translate(t), t);
    // A stored type that is not among awp_types gives indexOf -1, which std::max turns into the
    // first entry.
    m_type->setCurrentIndex(std::max<qsizetype>(0, RequisitesLogic::awp_types().indexOf(m_logic.awpType)));
    awpForm->addRow(translate("AWP type"), m_type);
    // The password is never shown: the box is empty and masked; a typed one replaces it.
    QLineEdit* password = text_box(awp, "password", QString());
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("••••••"));
    awpForm->addRow(translate("Password"), password);
    layout->addWidget(awp);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* saveButton = buttons->addButton(translate("Save"), QDialogButtonBox::AcceptRole);
    QPushButton* back = buttons->addButton(translate("Back"), QDialogButtonBox::RejectRole);
    // The dialog is accepted only when save succeeds; otherwise it stays open with the values as
    // typed.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* RequisitesWindow::field(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

bool RequisitesWindow::save()
{
    TReqs& r = m_logic.requisites;
    // Each value is trimmed before it is stored. field depends on the object names given in the
    // constructor, so renaming a box there needs the same change here.
    r.nm = field("nm")->text().trimmed();
    r.divnm = field("divnm")->text().trimmed();
    r.inm = field("inm")->text().trimmed();
    r.docnm = field("docnm")->text().trimmed();
    r.doctnm = field("doctnm")->text().trimmed();
    r.addr = field("addr")->text().trimmed();
    r.armcode = field("armcode")->text().trimmed();
    // The list is rebuilt from scratch: blank lines are dropped and every kept line is trimmed, so
    // "  A1", "" and " B2 " give A1 and B2.
    m_logic.additionalAwps.clear();
    for (const QString& line : m_awps->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            m_logic.additionalAwps << line.trimmed();
    m_logic.awpType = m_type->currentData().toString();
    QString message;
    // The password goes to the logic untrimmed, and the box is cleared after a successful save so
    // the typed text does not stay in the dialog.
    if (m_logic.save(field("password")->text(), &message)) {
        field("password")->clear();
        return true;
    }
    // On refusal the logic's message is shown and every box keeps what was typed.
    show_message(message, this);
    return false;
}

}
