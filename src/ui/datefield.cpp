/*
 * A line edit with a typed-date validator, plus a button that pops up a calendar. The validator
 * and date() both rely on the typed-date parsing from datetext. Leaving the field rewrites a
 * parsed date in date_text's form, and every text change emits dateChanged with the parsed date,
 * which is invalid while incomplete. The calendar is created on first use and writes its pick back
 * through setDate.
 */
#include "ui/datefield.h"

#include "core/datetext.h"
#include "core/translation.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>

namespace tv {

namespace {

class TypedDateValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Complete text is Acceptable, and partial text is Intermediate, so typing can continue. Text
    // that cannot become a date is Invalid, which makes the line edit refuse the keystroke.
    State validate(QString& input, int&) const override
    {
        switch (typed_date_state(input)) {
        case TypedDate::Complete:
            return Acceptable;
        case TypedDate::Partial:
            // An empty field is a date not given yet, which the form judges on saving.
            return input.trimmed().isEmpty() ? Acceptable : Intermediate;
        case TypedDate::None:
            break;
        }
        return Invalid;
    }

    // Runs when editing ends on text that is not Acceptable. It replaces the text only when it
    // parses to a valid date, and leaves it unchanged otherwise.
    void fixup(QString& input) const override
    {
        const QDate d = parse_typed_date(input);
        if (d.isValid())
            input = date_text(d);
    }
};

}

DateField::DateField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    m_edit->setValidator(new TypedDateValidator(m_edit));
    m_edit->setPlaceholderText(translate("dd.mm.yyyy"));
    // Ten characters is the length of the dd.mm.yyyy form.
    m_edit->setMaxLength(10);
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(translate("Calendar"));
    // Tab goes from the text to the next field, not to the calendar button.
    m_button->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    // One line high, like the other fields of a form.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    connect(m_edit, &QLineEdit::editingFinished, this, &DateField::normalise);
    connect(m_button, &QToolButton::clicked, this, &DateField::openCalendar);
    // Also fires for setDate and normalise rewrites, so listeners see every change, including an
    // invalid date while the text is incomplete.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { emit dateChanged(date()); });
}

QDate DateField::date() const
{
    return parse_typed_date(m_edit->text());
}

void DateField::setDate(const QDate& date)
{
    m_edit->setText(date_text(date));
}

QCalendarWidget* DateField::calendar() const
{
    // A hidden or never-created calendar both read as nullptr.
    return m_calendar && m_calendar->isVisible() ? m_calendar : nullptr;
}

bool DateField::isEmpty() const
{
    return m_edit->text().trimmed().isEmpty();
}

void DateField::normalise()
{
    const QDate d = date();
    // Rewritten only when the text differs, so a field already in dd.mm.yyyy form emits no extra
    // textChanged or dateChanged.
    if (d.isValid() && m_edit->text() != date_text(d))
        m_edit->setText(date_text(d));
}

void DateField::openCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        // As a popup it closes on a click outside. Created once with the field as parent and
        // reused on later opens.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            setDate(d);
            m_calendar->hide();
            m_edit->setFocus();
        });
    }
    // Month and day names in the language chosen now, even if it changed since.
    m_calendar->setLocale(QLocale());
    // Opens at the typed date, or at m_emptyPage while the field holds no whole date.
    const QDate shown = date().isValid() ? date() : m_emptyPage;
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_calendar->adjustSize();
    // Placed directly under the field, in global coordinates because it is a popup window.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}

}
