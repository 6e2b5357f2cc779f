#pragma once

#include <QDate>
#include <QString>

namespace tv {

class Tdbform;
struct TOptionData;

// The patient a start with the argument "file" is to measure, as "reg_in.ini" (section
// `Init`) describes it. Missing or malformed keys keep the values below.
struct RegistrationRequest {
    bool fileRead = false;
    QString name = QStringLiteral("undefined");
    int height = 170;
    int weight = 70;
    int port = 0;                     // a positive value becomes the serial-port setting
    QString sex = QStringLiteral("m"); // "1" is male, anything else female
    QString birthday;                 // as written, "dd.mm.yyyy"
};

// Reading the request and finding (or adding) its patient; the main window positions the
// list on the patient and starts the measurement.
class FileRegistration {
public:
    static const QString kFileName; // "reg_in.ini"

    // The request file in the program's own folder, else in the data folder (where a user's
    // files live here); the first of them when neither holds one.
    static QString find_file(const QString& executableFolder, const QString& dataFolder);
    // The request in `path`; `fileRead` false (and every value its default) when the file
    // cannot be read.
    static RegistrationRequest read_request(const QString& path);

    // "dd.mm.yyyy" rearranged by character position to "yyyy-mm-dd"; the zero date (the
    // column's "no date") when the text lacks that shape or is no calendar date.
    static QString birth_date_text(const QString& birthday);
    // "М" for the value "1" or "m", else "Ж" (the stored letters are Cyrillic).
    static QString sex_letter(const QString& sex);

    // The id of the patient with the request's name and birth date; a new patient with a
    // new id, height, weight and sex when there is none. `inserted` tells which. Empty when
    // a statement failed (it is in the SQL error log).
    static QString find_or_insert(Tdbform& db, const RegistrationRequest& request, bool* inserted = nullptr);

    // A port number within the setting's range becomes the serial-port setting; true when
    // the setting changed and the settings are to be saved.
    static bool apply_port(TOptionData& options, const RegistrationRequest& request);
};

}
