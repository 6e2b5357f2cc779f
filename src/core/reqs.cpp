/*
 * Maps each requisite key of section [all] to its TReqs field through member pointers, so loading
 * and saving walk the same list of eight keys.
 */
#include "core/reqs.h"
#include "core/inifile.h"

namespace tv {

namespace {

struct ReqKey {
    const char* key;
    QString TReqs::*field;
};

const ReqKey kKeys[] = {
    {"nm", &TReqs::nm},         {"divnm", &TReqs::divnm},   {"inm", &TReqs::inm},
    {"docnm", &TReqs::docnm},   {"doctnm", &TReqs::doctnm}, {"addr", &TReqs::addr},
    {"armcode", &TReqs::armcode}, {"password", &TReqs::password},
};

QString req_path(const QString& folder)
{
    // Adds the separator only when the folder lacks one, so both "data" and "data/" give
    // "data/req".
    return folder.endsWith(QLatin1Char('/')) ? folder + QStringLiteral("req") : folder + QStringLiteral("/req");
}

}

void load_requisites(TReqs& reqs, const QString& folder)
{
    // A default-constructed TReqs supplies the fallback for each key missing from the file.
    const TReqs defaults;
    const IniFile ini(req_path(folder));
    for (const ReqKey& k : kKeys)
        reqs.*k.field = ini.readString(QStringLiteral("all"), QString::fromLatin1(k.key), defaults.*k.field);
    // The workstation's password: owner-only, whoever wrote the file before.
    if (ini.has(QStringLiteral("all"), QStringLiteral("password")))
        ini.make_owner_only();
}

bool save_requisites(const TReqs& reqs, const QString& folder)
{
    IniFile ini(req_path(folder));
    for (const ReqKey& k : kKeys)
        ini.writeString(QStringLiteral("all"), QString::fromLatin1(k.key), reqs.*k.field);
    return ini.save(true);
}

}
