#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace tv {

// A date to type: "15.03.1972", "15031972" or "15.3.72" (shown as 15.03.1972 once the field
// is left), empty until filled. The button beside it opens a calendar as a helper, at the
// field's date or, while it is empty, at the page the owner finds sensible.
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    // Invalid while the field is empty or holds no whole date.
    QDate date() const;
    // An invalid date empties the field.
    void setDate(const QDate& date);
    bool isEmpty() const;
    // Where the calendar opens while the field is empty (a birth date: decades back).
    void setEmptyPage(const QDate& page) { m_emptyPage = page; }

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* calendarButton() const { return m_button; }
    // The calendar while it is open, else nothing.
    QCalendarWidget* calendar() const;

signals:
    void dateChanged(const QDate& date);

private:
    void normalise();
    void openCalendar();

    QLineEdit* m_edit;
    QToolButton* m_button;
    QCalendarWidget* m_calendar = nullptr;
    QDate m_emptyPage = QDate::currentDate();
};

}
