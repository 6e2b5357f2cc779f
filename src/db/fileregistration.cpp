/*
 * Turns a reg_in.ini request into a patient and a port setting. find_file picks the file, and
 * read_request reads its Init keys over the defaults. find_or_insert looks up or adds the patient
 * using the converted birth date and sex letter, and apply_port updates the serial-port setting.
 */
#include "db/fileregistration.h"

#include "core/inifile.h"
#include "core/optiondata.h"
#include "core/tpatient.h"
#include "db/patientstore.h"
#include "db/tdbform.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

const QString FileRegistration::kFileName = QStringLiteral("reg_in.ini");

namespace {
const QString kSection = QStringLiteral("Init");
const QString kZeroDate = QStringLiteral("0000-00-00");
// The serial-port setting's own range (a larger number would be dropped on the next start).
constexpr int kHighestPort = 255;
}

QString FileRegistration::find_file(const QString& executableFolder, const QString& dataFolder)
{
    // With the file only in the data folder, that path is returned; with it in neither folder, the
    // program folder's path is returned, or the data folder's when no program folder was given.
    const QString own = executableFolder.isEmpty() ? QString() : QDir(executableFolder).filePath(kFileName);
    if (!own.isEmpty() && QFileInfo(own).isFile())
        return own;
    const QString data = dataFolder.isEmpty() ? QString() : QDir(dataFolder).filePath(kFileName);
    if (!data.isEmpty() && QFileInfo(data).isFile())
        return data;
    return own.isEmpty() ? data : own;
}

RegistrationRequest FileRegistration::read_request(const QString& path)
{
    RegistrationRequest r;
    if (path.isEmpty())
        return r;
    const IniFile ini(path);
    // A missing file leaves fileRead false; a file that exists but holds no keys still sets it
    // true and keeps every default.
    if (!ini.exists())
        return r;
    r.fileRead = true;
    r.name = ini.readString(kSection, QStringLiteral("name"), r.name);
    r.height = ini.readInt(kSection, QStringLiteral("height"), r.height);
    r.weight = ini.readInt(kSection, QStringLiteral("weight"), r.weight);
    r.port = ini.readInt(kSection, QStringLiteral("port"), r.port);
    r.sex = ini.readString(kSection, QStringLiteral("sex"), r.sex);
    r.birthday = ini.readString(kSection, QStringLiteral("birthday"), r.birthday);
    return r;
}

QString FileRegistration::birth_date_text(const QString& birthday)
{
    const QString t = birthday.trimmed();
    // "05.03.1980" becomes "1980-03-05"; "5.3.1980" fails the length check and "31.02.1980" fails
    // the calendar check, so both give the zero date.
    if (t.size() != 10 || t.at(2) != QLatin1Char('.') || t.at(5) != QLatin1Char('.'))
        return kZeroDate;
    // Characters 7-10, 4-5 and 1-2.
    const QString text = t.mid(6, 4) + QLatin1Char('-') + t.mid(3, 2) + QLatin1Char('-') + t.mid(0, 2);
    return QDate::fromString(text, Qt::ISODate).isValid() ? text : kZeroDate;
}

QString FileRegistration::sex_letter(const QString& sex)
{
    // "1" is male; so is the key's own default "m" — taken literally, a file without the key
    // would register every patient as female.
    const QString s = sex.trimmed();
    const bool male = s == QLatin1String("1") || s.compare(QLatin1String("m"), Qt::CaseInsensitive) == 0;
    return male ? QStringLiteral("М") : QStringLiteral("Ж");
}

QString FileRegistration::find_or_insert(Tdbform& db, const RegistrationRequest& request, bool* inserted)
{
    if (inserted)
        *inserted = false;
    const QString birth = birth_date_text(request.birthday);
    // Patients are matched on name and converted birth date, so two patients with the same name
    // and no valid birth date match each other, and the first row returned wins.
    if (!db.run_sql(QStringLiteral("SELECT id FROM `adpatient` WHERE namp=? AND b_date=?"), true,
                    {request.name, birth}, WorkQuery::temp3))
        return {};
    QSqlQuery& q = db.query(WorkQuery::temp3);
    if (q.next()) {
        const QString id = q.value(0).toString();
        // finish() releases temp3's result on both paths.
        q.finish();
        return id;
    }
    q.finish();
    TPatient p;
    p.namp = request.name;
    p.b_date = QDate::fromString(birth, Qt::ISODate); // the zero date stays invalid: stored as zero
    p.sex = sex_letter(request.sex);
    p.height = request.height;
    p.weight = request.weight;
    if (!insert_patient(db, p))
        return {};
    if (inserted)
        *inserted = true;
    // Returns the id as insert_patient left it in p.
    return p.id;
}

bool FileRegistration::apply_port(TOptionData& options, const RegistrationRequest& request)
{
    // Nothing changes for 0 (key absent), for numbers outside 1..255, or for the same number
    // already set with no path; a request for 3 while Port is 3 and a device path is set still
    // changes the setting by clearing the path.
    if (request.port <= 0 || request.port > kHighestPort || (request.port == options.Port && options.PortPath.isEmpty()))
        return false;
    // A numbered port asked for replaces a device named by its path.
    options.Port = request.port;
    options.PortPath.clear();
    return true;
}

}
