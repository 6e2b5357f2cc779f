/*
 * Edits the workstation's requisites together with the additional AWP list and the AWP type, which
 * are kept in the system folder's arms and armst files. The constructor loads all three and keeps
 * the stored password apart, so the form's password starts empty. save checks the codes and writes
 * the three files; only after all of them succeed does it update the options and save the
 * settings.
 */
#include "screens/requisiteslogic.h"

#include "core/optiondata.h"
#include "core/textfile.h"
#include "core/translation.h"

#include <QDir>

namespace tv {

namespace {

constexpr int kAwpCodeMin = 5;
constexpr int kAwpCodeMax = 13;

QString system_file(const TOptionData& o, const char* name)
{
    return o.programFolder + QStringLiteral("system/") + QLatin1String(name);
}

} // namespace

QStringList RequisitesLogic::awp_types()
{
    // Index 1 is the central type: centralawp 1 selects it here, and save maps it back to 1.
    return {QStringLiteral("Ordinary AWP"), QStringLiteral("Central AWP")};
}

RequisitesLogic::RequisitesLogic(TOptionData& options) : m_opt(options)
{
    load_requisites(requisites, options.programFolder);
    m_storedPassword = requisites.password;
    requisites.password.clear();
    for (const QString& line : read_text_lines(system_file(options, "arms")))
        if (!line.trimmed().isEmpty())
            additionalAwps << line.trimmed();
    const QStringList types = read_text_lines(system_file(options, "armst"));
    // The first line of armst picks the type when it names a known one; otherwise the centralawp
    // option decides.
    awpType = !types.isEmpty() && awp_types().contains(types.first().trimmed())
        ? types.first().trimmed()
        : awp_types().at(options.centralawp == 1 ? 1 : 0);
}

bool RequisitesLogic::save(const QString& newPassword, QString* message)
{
    const QString code = requisites.armcode.trimmed();
    // The trimmed length counts: "ABCD" fails, "ABCDE" passes, and 14 characters fail.
    if (code.size() < kAwpCodeMin || code.size() > kAwpCodeMax) {
        if (message)
            *message = translate("AWP code") + QStringLiteral(": 5-13 ") + translate("symbols");
        return false;
    }
    for (const QString& awp : additionalAwps) {
        // Only the upper bound is checked for additional codes. A comma is refused because the
        // options keep the codes comma-joined.
        if (awp.size() > kAwpCodeMax || awp.contains(QLatin1Char(','))) {
            if (message)
                *message = translate("Additional AWPs") + QStringLiteral(": 5-13 ") + translate("symbols");
            return false;
        }
    }
    TReqs saved = requisites;
    saved.armcode = code;
    // An empty new password keeps the stored one rather than clearing it.
    saved.password = newPassword.isEmpty() ? m_storedPassword : newPassword;
    QDir().mkpath(m_opt.programFolder + QStringLiteral("system"));
    // The chosen type goes first, since the constructor reads back only the first line.
    QStringList types{awpType};
    for (const QString& t : awp_types())
        if (t != awpType)
            types << t;
    // The && chain stops at the first failed write, so the later files keep their old content.
    const bool written = save_requisites(saved, m_opt.programFolder)
        && write_text_file(system_file(m_opt, "arms"), additionalAwps.join(QLatin1Char('\n')))
        && write_text_file(system_file(m_opt, "armst"), types.join(QLatin1Char('\n')));
    if (!written) {
        if (message)
            *message = translate("Error writing");
        return false;
    }
    m_storedPassword = saved.password;
    m_opt.awps = additionalAwps.join(QLatin1Char(','));
    m_opt.centralawp = awpType == awp_types().at(1) ? 1 : 0;
    save_settings(m_opt);
    return true;
}

}
