#pragma once

#include <QDate>
#include <QString>

namespace tv {

// Dates as people type them: "15.03.1972", "15031972", "15.3.72", "150372". Day first, then
// month, then year; a two-digit year is the latest one not after `today` (the fields hold
// birth dates and dates of past examinations). An invalid date when the text is none.
QDate parse_typed_date(const QString& text, const QDate& today = QDate::currentDate());

// How far a text being typed is: None cannot become a date, Partial may still, Complete is one.
enum class TypedDate { None, Partial, Complete };
TypedDate typed_date_state(const QString& text, const QDate& today = QDate::currentDate());

// "dd.mm.yyyy", as the program shows every date.
QString date_text(const QDate& date);

}
