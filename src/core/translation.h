#pragma once

#include <QString>

class QCoreApplication;
class QLocale;

namespace tv {

// Every caption, message and report label passes through here. The English text is the
// source; the catalogues of "ru", "sv" and "sk" are compiled into the program. One context
// ("tavrin") serves all code, including texts that come from the plain C++ analysis.
// Named `translate`, not `tr`: inside a QObject class `tr` would silently pick the class's
// own context and miss the catalogue.
QString translate(const char* sourceText);
QString translate(const QString& sourceText);
// The English source of a text that translate() gave out; any other text is its own source.
QString source_text(const QString& shown);

// Loads the catalogue of `language` ("en", "ru", "sv", "sk") and installs it; "en" and any
// language without a catalogue leave the English source texts. Qt's own texts get the
// distribution's catalogue of the language and the default locale becomes the language's,
// so calendars, standard buttons and numbers speak it too. Returns true when a catalogue
// is in force afterwards (always true for "en").
bool select_language(const QString& language);
QString current_language();

// The language of a first start (no settings file yet): the desktop's when it is one of
// the four, otherwise Russian, the settings' default.
QString first_start_language(const QLocale& desktop);

// Start-up step: the application's title follows the language.
QString application_title(const QString& language);

}

// Marks a text for the catalogue where it is stored before it is translated.
#define TV_TR_NOOP(text) text
