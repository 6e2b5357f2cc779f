#pragma once

#include <QDateTime>
#include <QString>

namespace tv {

// Keys of patients, measurements and messages: 30 characters, 11 drawn at random from the
// key alphabet, then the moment as a day number (days since 30.12.1899 with the time of
// day as fraction) with 13 decimals, the point written as "z".
QString new_key(const QDateTime& now = QDateTime::currentDateTime());

// The 72-character alphabet; only the first 71 characters are drawn.
const QString& key_alphabet();

// The day-number part alone ("46000z1234567890123"), independent of the locale.
QString day_number_text(const QDateTime& moment);

}
