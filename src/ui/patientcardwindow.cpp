/*
 * Builds a modal patient card: identity fields, four editable dictionary lists, codes, and a grid
 * of twelve pressure and pulse limits. The constructor loads the patient through PatientCardStore
 * when the id names one and passes it to setCard. card() reads the widgets back on top of
 * m_before, so patient fields the dialog does not edit keep their loaded values. save() passes the
 * card and m_before to the store, appends new dictionary entries to their files and makes the
 * result the new baseline. The history and schemes windows need a saved id other than "0".
 */
#include "ui/patientcardwindow.h"

#include "core/translation.h"
#include "screens/patientcardstore.h"
#include "ui/datefield.h"
#include "ui/hwhistorywindow.h"
#include "ui/schemeswindow.h"
#include "ui/questionwindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace tv {

namespace {

// Index-aligned with kDictCaptions and m_dicts: entry i is the file and caption of combo box i, in
// the order division, category, queue, disease code.
const std::array<const char*, 4> kDictFiles{"cbdiv", "cbcat", "cbque", "cbicode"};
const std::array<const char*, 4> kDictCaptions{"Division", "Category", "Queue", "Disease code"};

// Every numeric field of the card is built here, so a stored 0 and a blank box mean the same
// thing.
QSpinBox* spin(QWidget* parent, int max, const QString& suffix = {})
{
    auto* s = new QSpinBox(parent);
    s->setRange(0, max);
    s->setSpecialValueText(QStringLiteral(" ")); // 0 is "no value"
    s->setSuffix(suffix);
    return s;
}

// Captions of fields the store requires, marked by PatientCardRules::required_caption and set in
// bold.
QLabel* required(const char* caption, QWidget* parent)
{
    auto* l = new QLabel(PatientCardRules::required_caption(translate(caption)), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}

PatientCardWindow::PatientCardWindow(Tdbform& db, const QString& programFolder, const QString& id, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_folder(programFolder)
    , m_name(new QLineEdit(this))
    , m_document(new QLineEdit(this))
    , m_birth(new DateField(this))
    , m_sex(new QComboBox(this))
    , m_height(spin(this, 300))
    , m_weight(spin(this, 500))
    , m_diagnosis(new QLineEdit(this))
    , m_notes(new QPlainTextEdit(this))
    , m_awp(new QLineEdit(this))
    , m_visor(new QLineEdit(this))
    , m_cdays(spin(this, 3650))
    , m_history(new QPushButton(translate("Height/weight history"), this))
    , m_schemes(new QPushButton(translate("Treatment schemes"), this))
{
    setWindowTitle(translate("Patient card"));
    setObjectName(QStringLiteral("patientCard"));
    // An unknown birth date opens the calendar where a typical adult patient's lies.
    m_birth->setEmptyPage(QDate(QDate::currentDate().year() - 40, 1, 1));
    // Index 0 is the blank entry for an unknown sex; items 1 and 2 carry the stored letter as item
    // data, which card() reads back.
    m_sex->addItem(QString());
    m_sex->addItem(translate("Male"), card_sex_letter(true));
    m_sex->addItem(translate("Female"), card_sex_letter(false));
    m_name->setMaxLength(50);
    m_document->setMaxLength(15);
    m_diagnosis->setMaxLength(255);
    m_awp->setMaxLength(15); // the column's width
    m_visor->setMaxLength(34);
    m_notes->setFixedHeight(60);

    auto* identity = new QFormLayout;
    identity->addRow(required("Name", this), m_name);
    identity->addRow(translate("Document"), m_document);
    identity->addRow(required("Date of birth", this), m_birth);
    identity->addRow(required("Gender", this), m_sex);
    identity->addRow(required("Height", this), m_height);
    identity->addRow(required("Weight", this), m_weight);
    identity->addRow(translate("Diagnosis"), m_diagnosis);
    identity->addRow(translate("Information"), m_notes);

    auto* org = new QFormLayout;
    // Each dictionary is read from the program folder once, when the dialog opens. The leading
    // empty item allows a blank field, and the editable box lets the user type an entry the file
    // lacks.
    for (size_t i = 0; i < m_dicts.size(); ++i) {
        m_dicts[i] = new QComboBox(this);
        m_dicts[i]->setEditable(true);
        m_dicts[i]->addItem(QString());
        m_dicts[i]->addItems(PatientCardStore::read_dictionary(m_folder, QString::fromLatin1(kDictFiles[i])));
        org->addRow(translate(kDictCaptions[i]), m_dicts[i]);
    }
    org->addRow(translate("AWP code"), m_awp);
    org->addRow(translate("Supervisor code"), m_visor);
    org->addRow(translate("Self-control period, days"), m_cdays);

    auto* limits = new QGroupBox(translate("Limits"), this);
    auto* grid = new QGridLayout(limits);
    grid->addWidget(new QLabel(translate("Alarm"), limits), 0, 1, 1, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel(translate("Critical"), limits), 0, 3, 1, 2, Qt::AlignCenter);
    const std::array<const char*, 3> params{"SBP", "DBP", "HR"};
    for (int p = 0; p < 3; ++p) {
        grid->addWidget(new QLabel(translate(params[p]), limits), p + 1, 0);
        for (int k = 0; k < 4; ++k) {
            // k: alarm low, alarm high, critical low, critical high
            const int slot = (k / 2) * 6 + p * 2 + (k % 2);
            m_limits[slot] = spin(limits, 400);
            m_limits[slot]->setToolTip(translate(k % 2 ? "upper" : "lower"));
            grid->addWidget(m_limits[slot], p + 1, k + 1);
        }
    }

    auto* save = new QPushButton(translate("Save"), this);
    auto* cancel = new QPushButton(translate("Cancel"), this);
    save->setObjectName(QStringLiteral("saveCard"));
    save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_history);
    buttons->addWidget(m_schemes);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto* columns = new QHBoxLayout;
    columns->addLayout(identity, 3);
    auto* right = new QVBoxLayout;
    right->addLayout(org);
    right->addWidget(limits);
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(new QLabel(translate("* required fields"), this));
    layout->addLayout(buttons);

    // The dialog closes only after a successful save; on failure save() has already shown the
    // message and the card stays open for correction.
    connect(save, &QPushButton::clicked, this, [this] {
        if (this->save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_history, &QPushButton::clicked, this, &PatientCardWindow::showHistory);
    connect(m_schemes, &QPushButton::clicked, this, &PatientCardWindow::showSchemes);

    PatientCard card;
    // Only a non-empty id other than "0" is loaded; otherwise the default PatientCard stands as a
    // new patient.
    if (!id.isEmpty() && id != QLatin1String("0"))
        PatientCardStore(m_db).load(id, card);
    // m_before is the patient as loaded. card() starts from it, and save() passes it to the store
    // alongside the edited card.
    m_before = card.patient;
    setCard(card);
}

void PatientCardWindow::setCard(const PatientCard& card)
{
    const TPatient& p = card.patient;
    m_savedId = p.id;
    m_name->setText(p.namp);
    m_document->setText(p.ncart);
    m_birth->setDate(p.b_date);
    // An empty sex gives -1 and selects the blank item; otherwise a true male_of selects item 1
    // and false selects item 2.
    const int male = p.sex.isEmpty() ? -1 : male_of(p.sex);
    m_sex->setCurrentIndex(male < 0 ? 0 : (male ? 1 : 2));
    m_height->setValue(p.height);
    // The spin box holds whole numbers, so the weight is rounded: 72.5 shows as 73.
    m_weight->setValue(static_cast<int>(std::lround(p.weight)));
    m_diagnosis->setText(p.diagnoz);
    m_notes->setPlainText(p.notes);
    const std::array<const QString*, 4> dicts{&p.divfld, &p.catfld, &p.quefld, &p.icdfld};
    for (size_t i = 0; i < dicts.size(); ++i)
        m_dicts[i]->setCurrentText(*dicts[i]);
    // Trimmed before display, so padding around the stored code does not count toward the
    // 15-character limit.
    m_awp->setText(p.armcode_s.trimmed());
    m_visor->setText(p.visorcode);
    const std::array<int, 12> limits{p.sad_low, p.sad_hi, p.dad_low, p.dad_hi, p.pulse_low, p.pulse_hi,
                                     p.c_sad_low, p.c_sad_hi, p.c_dad_low, p.c_dad_hi, p.c_pulse_low, p.c_pulse_hi};
    for (size_t i = 0; i < limits.size(); ++i)
        m_limits[i]->setValue(limits[i]);
    m_cdays->setValue(card.cdays);
    // History and schemes need a stored patient, so both stay disabled on a new card until it is
    // saved.
    m_history->setEnabled(!p.id.isEmpty() && p.id != QLatin1String("0"));
    m_schemes->setEnabled(m_history->isEnabled());
}

PatientCard PatientCardWindow::card() const
{
    PatientCard card;
    TPatient& p = card.patient;
    // Starting from m_before keeps every patient field this dialog does not show; each edited
    // field then overwrites its own.
    p = m_before;
    // A card that was never saved keeps the id "0", which marks a new patient.
    p.id = m_savedId.isEmpty() ? QStringLiteral("0") : m_savedId;
    p.namp = m_name->text().trimmed();
    p.ncart = m_document->text().trimmed();
    p.b_date = m_birth->date();
    // The blank item has no data, so an unset sex becomes an empty string.
    p.sex = m_sex->currentData().toString();
    p.male = male_of(p.sex);
    p.height = m_height->value();
    p.weight = m_weight->value();
    p.diagnoz = m_diagnosis->text().trimmed();
    p.notes = m_notes->toPlainText().trimmed();
    std::array<QString*, 4> dicts{&p.divfld, &p.catfld, &p.quefld, &p.icdfld};
    for (size_t i = 0; i < dicts.size(); ++i)
        *dicts[i] = m_dicts[i]->currentText().trimmed();
    p.armcode_s = m_awp->text().trimmed();
    p.visorcode = m_visor->text().trimmed();
    std::array<int*, 12> limits{&p.sad_low, &p.sad_hi, &p.dad_low, &p.dad_hi, &p.pulse_low, &p.pulse_hi,
                                &p.c_sad_low, &p.c_sad_hi, &p.c_dad_low, &p.c_dad_hi, &p.c_pulse_low, &p.c_pulse_hi};
    for (size_t i = 0; i < limits.size(); ++i)
        *limits[i] = m_limits[i]->value();
    card.cdays = m_cdays->value();
    return card;
}

bool PatientCardWindow::save()
{
    PatientCard c = card();
    QStringList problems;
    // The store checks the card against today's date and fills `problems` when the card is
    // invalid. Any result other than saved shows a message and keeps the dialog open.
    switch (PatientCardStore(m_db).save(c, m_before, QDate::currentDate(), &problems)) {
    case PatientCardStore::SaveResult::invalid:
        show_message(problems.join(QLatin1Char('\n')), this);
        return false;
    case PatientCardStore::SaveResult::failed:
        show_message(translate("The card could not be saved"), this);
        return false;
    case PatientCardStore::SaveResult::saved:
        break;
    }
    // New entries of the lists join their dictionaries.
    for (size_t i = 0; i < m_dicts.size(); ++i) {
        // Each file is read again rather than reusing the constructor's lists. It is written only
        // when the trimmed text is non-empty and absent, so repeated saves add an entry once.
        const QString text = m_dicts[i]->currentText().trimmed();
        const QString name = QString::fromLatin1(kDictFiles[i]);
        QStringList entries = PatientCardStore::read_dictionary(m_folder, name);
        if (!text.isEmpty() && !entries.contains(text)) {
            entries << text;
            PatientCardStore::write_dictionary(m_folder, name, entries);
        }
    }
    // The saved card becomes the new baseline; a new patient's id comes back in c, and later saves
    // and the history and schemes windows use it.
    m_savedId = c.patient.id;
    m_before = c.patient;
    m_history->setEnabled(true);
    m_schemes->setEnabled(true);
    return true;
}

void PatientCardWindow::showHistory()
{
    // Applies the same rule as the button's enabled state, so no window opens for a patient
    // without a stored id.
    if (m_savedId.isEmpty() || m_savedId == QLatin1String("0"))
        return;
    HwHistoryWindow history(m_db, m_savedId, this);
    history.exec();
}

void PatientCardWindow::showSchemes()
{
    if (m_savedId.isEmpty() || m_savedId == QLatin1String("0"))
        return;
    TOptionData options;
    // Settings are read from the program folder on each opening. The name passed is the last saved
    // or loaded one, not unsaved edits in the name field.
    load_settings(options, m_folder);
    SchemesWindow schemes(m_db, options, m_savedId, m_before.namp, this);
    schemes.exec();
}

}
