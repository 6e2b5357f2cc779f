/*
 * Keeps the state of the normatives window over a NormativeSetFolder rooted at system/minmax under
 * the program folder, with the resting-state set as its fixed default name. select loads a set's
 * ranges file into m_set, with the folder's factory file also handed to LoadNormativeSet. setRow
 * edits rows in memory only. save, remove and restoreFactory change the files and then, through
 * makeCurrent, the set named in the settings, which are written to disk straight away.
 */
#include "screens/normativeslogic.h"

#include "analysis/normativesetfile.h"
#include "analysis/parametertable.h"
#include "core/optiondata.h"
#include "core/translation.h"

#include <QDir>

namespace tv {

namespace {

// The resting-state set: the only name remove refuses, and the set that remove and restoreFactory
// make current.
const QString kRestingSet = QStringLiteral("В покое");

std::string utf8(const QString& s)
{
    return s.toStdString();
}

QString from_path(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Accepts a comma as the decimal separator, so " 3,5 " is trimmed and read as 3.5; returns false
// when the rest is not a number.
bool number_of(const QString& text, double& value)
{
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    value = t.toDouble(&ok);
    return ok;
}

} // namespace

// The folder is built before the body runs, so the directory can be created and the set the
// settings name can be loaded; an invalid name still leaves m_set with kParameterCount empty rows.
NormativesLogic::NormativesLogic(TOptionData& options, SecretStore* secrets)
    : m_opt(options)
    , m_secrets(secrets)
    , m_folder(utf8(QDir(options.programFolder).filePath(QStringLiteral("system/minmax"))), utf8(kRestingSet))
{
    QDir().mkpath(from_path(m_folder.dir()));
    select(current());
}

QStringList NormativesLogic::names() const
{
    QStringList out;
    for (const std::string& n : m_folder.names())
        out << QString::fromStdString(n);
    return out;
}

QString NormativesLogic::current() const
{
    return m_opt.minmaxfile;
}

QString NormativesLogic::restingName() const
{
    return kRestingSet;
}

// Rows, name and editing flag are reset before loading, so a failed load never mixes with the
// previous set; an invalid name skips the load and returns false.
bool NormativesLogic::select(const QString& name)
{
    m_set = TMMax{};
    m_name = name;
    m_editing = false;
    const bool ok = NormativeSetFolder::IsValidName(utf8(name))
        && LoadNormativeSet(m_set, m_folder.rangesFile(utf8(name)), m_folder.factoryFile()) == 0;
    // The window always shows the 22 rows, a short file's missing ones empty.
    if (m_set.Rows.size() < static_cast<std::size_t>(kParameterCount))
        m_set.Rows.resize(static_cast<std::size_t>(kParameterCount));
    // Count follows the row vector, which stays longer than kParameterCount when the file held
    // more rows.
    m_set.Count = static_cast<std::int32_t>(m_set.Rows.size());
    return ok;
}

QString NormativesLogic::parameter_name(int row)
{
    return translate(QString::fromUtf8(Parameter(row).name.data(), static_cast<qsizetype>(Parameter(row).name.size())));
}

QString NormativesLogic::parameter_unit(int row)
{
    return QString::fromUtf8(Parameter(row).unit.data(), static_cast<qsizetype>(Parameter(row).unit.size())).trimmed();
}

QString NormativesLogic::limit_text(int row, double value)
{
    return QString::number(value, 'f', StepDecimals(Parameter(row).step));
}

// Both texts are parsed before anything is written, so a bad minimum or maximum leaves the row as
// it was; a row number the set lacks gives a null row and false.
bool NormativesLogic::setRow(int row, const QString& min, const QString& max, bool shown)
{
    TMMaxRow* r = m_set.row(row);
    double lo = 0, hi = 0;
    if (!r || !number_of(min, lo) || !number_of(max, hi))
        return false;
    r->Min = lo;
    r->Max = hi;
    r->Shown = shown ? 1 : 0;
    return true;
}

void NormativesLogic::add()
{
    m_name.clear();
    m_editing = true;
}

QString NormativesLogic::overwrite_question(const QString& name)
{
    return QStringLiteral("Перезаписать ") + name + QLatin1Char('?');
}

// Checks run in order: validity of the trimmed name, then the overwrite question unless already
// confirmed, then the write. The shown name and editing flag change only after the file is
// written, so Failed at the end means the settings could not be written.
NormativesLogic::Outcome NormativesLogic::save(const QString& name, bool confirmed, QString* message)
{
    const QString n = name.trimmed();
    if (!NormativeSetFolder::IsValidName(utf8(n))) {
        if (message)
            *message = translate("Invalid name");
        return Outcome::Refused;
    }
    if (!confirmed && m_folder.saveNeedsConfirmation(utf8(n), utf8(current()))) {
        if (message)
            *message = overwrite_question(n);
        return Outcome::NeedsConfirmation;
    }
    if (SaveNormativeSet(m_set, m_folder.rangesFile(utf8(n))) != 0) {
        if (message)
            *message = translate("Error writing");
        return Outcome::Failed;
    }
    m_name = n;
    m_editing = false;
    return makeCurrent(n) ? Outcome::Done : Outcome::Failed;
}

// Refused covers both the resting set and a folder removal that fails; after a deletion the
// resting set becomes current and is loaded into the rows.
NormativesLogic::Outcome NormativesLogic::remove(const QString& name, QString* message)
{
    if (name == kRestingSet || !m_folder.remove(utf8(name))) {
        if (message)
            *message = translate("This set cannot be deleted");
        return Outcome::Refused;
    }
    makeCurrent(kRestingSet);
    select(kRestingSet);
    return Outcome::Done;
}

NormativesLogic::Outcome NormativesLogic::restoreFactory(QString* message)
{
    if (m_folder.restoreFactory() != 0) {
        if (message)
            *message = translate("Error writing");
        return Outcome::Failed;
    }
    makeCurrent(kRestingSet);
    select(kRestingSet);
    return Outcome::Done;
}

// The pediatric copies target the name in the name box, m_name, not the set the settings name.
bool NormativesLogic::copyRestingPercentiles()
{
    return m_folder.copyRestingPercentiles(utf8(m_name));
}

bool NormativesLogic::copyRestingNormatives()
{
    return m_folder.copyRestingNormatives(utf8(m_name));
}

QString NormativesLogic::percentilesWorkbook() const
{
    return from_path(m_folder.percentilesFile(utf8(m_name)));
}

QString NormativesLogic::normativesWorkbook() const
{
    return from_path(m_folder.normativesFile(utf8(m_name)));
}

QString NormativesLogic::rulesFile() const
{
    return from_path(m_folder.rulesFile(utf8(m_name)));
}

// Writes the whole settings, passing the secret store, so the choice survives a restart; returns
// whether that write succeeded.
bool NormativesLogic::makeCurrent(const QString& name)
{
    m_opt.minmaxfile = name;
    return save_settings(m_opt, m_secrets);
}

}
