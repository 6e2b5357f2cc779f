/*
 * Moves the settings record TOptionData to and from two INI files in the program folder, config
 * and dataserver. Most keys live in three tables walked by both load_settings and save_settings;
 * the integer table carries an acceptance rule per key and a flag for whether save writes it back.
 * Keys with special handling follow the loops in both functions. Passwords are read from a
 * SecretStore before the file and, on save, moved into the store and out of the file when the
 * store takes them. save_settings relies on programFolder, which load_settings sets.
 */
#include "core/optiondata.h"
#include "core/inifile.h"
#include "core/secretstore.h"

#include <QDir>

namespace tv {

namespace {

// Decides, per key, whether the value read (stored or fallback) replaces the field's current,
// built-in value; lo and hi matter only for Range.
enum class Rule {
    Any,          // every integer is taken
    Range,        // taken when lo <= value <= hi, else the built-in value stays
    Positive,     // taken when > 0
    BelowOneIsTwo // values below 1 become 2
};

// With No, the table loop in save_settings skips the key, so the file keeps whatever it already
// stored. Domestic is written separately under its lower-case name.
enum class Write { Yes, No };

struct IntKey {
    const char* section;
    const char* key;
    // A pointer to member lets one loop read and write every field.
    int TOptionData::*field;
    int fallback; // what a missing key reads as
    // The fallback passes through the rule like a stored value: MaxCnt's 300 fails 0..50, so a
    // missing MaxCnt also leaves the built-in value.
    Rule rule;
    int lo, hi;
    Write write;
};

// Every integer key of `config` except the few with rules of their own (see below).
const IntKey kIntKeys[] = {
    {"Measure", "Port", &TOptionData::Port, 1, Rule::Range, 1, 255, Write::Yes},
    {"Measure", "StartPress", &TOptionData::StartPress, 0, Rule::Range, 0, 50, Write::No},
    {"Measure", "LowPress", &TOptionData::LowPress, 0, Rule::Range, 0, 50, Write::No},
    // A stored value replaces the built-in 300 only when it is 0..50.
    {"Measure", "MaxCnt", &TOptionData::MaxCnt, 300, Rule::Range, 0, 50, Write::No},
    {"Measure", "Rate", &TOptionData::Rate, 30, Rule::Range, 0, 255, Write::Yes},
    {"measure", "autobrv", &TOptionData::autobrv, 300, Rule::Any, 0, 0, Write::Yes},
    {"compute", "osc", &TOptionData::osc, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "osccorr", &TOptionData::osccorr, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "osccorr2", &TOptionData::osccorr2, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "Id", &TOptionData::Id, 0, Rule::Positive, 0, 0, Write::Yes},
    {"compute", "minpulse", &TOptionData::minpulse, 60, Rule::Any, 0, 0, Write::Yes},
    {"compute", "maxpulse", &TOptionData::maxpulse, 100, Rule::Any, 0, 0, Write::Yes},
    {"compute", "dailyave", &TOptionData::dailyave, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "slowmachine", &TOptionData::slowmachine, 100, Rule::Any, 0, 0, Write::Yes},
    {"compute", "porog_k", &TOptionData::porog_k, 14, Rule::Any, 0, 0, Write::Yes},
    {"compute", "abs_o", &TOptionData::abs_o, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "time_output", &TOptionData::time_output, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "critical_react", &TOptionData::critical_react, 1, Rule::Any, 0, 0, Write::Yes},
    {"compute", "tsk_on", &TOptionData::tsk_on, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "ap_on", &TOptionData::ap_on, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "devtype", &TOptionData::devtype, 1, Rule::Any, 0, 0, Write::Yes},
    {"compute", "encor", &TOptionData::encor, 1, Rule::Any, 0, 0, Write::Yes},
    {"compute", "V_ad", &TOptionData::V_ad, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "p_marks", &TOptionData::p_marks, 1, Rule::Any, 0, 0, Write::Yes},
    {"compute", "est_on", &TOptionData::est_on, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "VBarView", &TOptionData::VBarView, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "nom", &TOptionData::nom, 1, Rule::Positive, 0, 0, Write::No},
    {"compute", "poly", &TOptionData::poly, 2, Rule::Positive, 0, 0, Write::Yes},
    {"compute", "antialias", &TOptionData::antialias, 0, Rule::Positive, 0, 0, Write::Yes},
    {"compute", "usefilter", &TOptionData::usefilter, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "sadlimit", &TOptionData::sadlimit, 50, Rule::Range, 40, 100, Write::Yes},
    {"compute", "PreCapVal", &TOptionData::PreCapVal, 6, Rule::Range, 1, 20, Write::Yes},
    {"compute", "PreCap", &TOptionData::PreCap, 0, Rule::Range, 0, 1, Write::Yes},
    {"compute", "VP", &TOptionData::VP, 0, Rule::Any, 0, 0, Write::Yes},
    {"compute", "Level", &TOptionData::Level, 1, Rule::Range, 0, 10, Write::No},
    {"General", "Domestic", &TOptionData::Domestic, 0, Rule::Any, 0, 0, Write::No}, // written as "domestic"
    {"General", "pediatric", &TOptionData::pediatric, 1, Rule::Any, 0, 0, Write::Yes},
    {"General", "delayed_alert", &TOptionData::delayed_alert, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "urgentfilter", &TOptionData::urgentfilter, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "autorefresh", &TOptionData::autorefresh, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "autorecount", &TOptionData::autorecount, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "autorefreshv", &TOptionData::autorefreshv, 2, Rule::BelowOneIsTwo, 0, 0, Write::Yes},
    {"General", "useawp", &TOptionData::useawp, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "filter_critical", &TOptionData::filter_critical, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "filter_cperiod", &TOptionData::filter_cperiod, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "filter_mail", &TOptionData::filter_mail, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "filter_scontrol", &TOptionData::filter_scontrol, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "filter_visor", &TOptionData::filter_visor, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "filter_dereg", &TOptionData::filter_dereg, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "m_device", &TOptionData::m_device, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "avegraphs", &TOptionData::avegraphs, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "avetime", &TOptionData::avetime, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "stretchgraphs", &TOptionData::stretchgraphs, 0, Rule::Any, 0, 0, Write::Yes},
    {"General", "equalschemes", &TOptionData::equalschemes, 0, Rule::Any, 0, 0, Write::Yes},
    {"intro", "show", &TOptionData::show, 1, Rule::Any, 0, 0, Write::Yes},
    {"intro", "hide_unreg_meas", &TOptionData::hide_unreg_meas, 1, Rule::Any, 0, 0, Write::Yes},
    {"844", "calc", &TOptionData::calc, 1, Rule::Any, 0, 0, Write::Yes},
    {"Archive", "local_copys", &TOptionData::local_copys, 1, Rule::Any, 0, 0, Write::Yes},
    {"Archive", "createdb", &TOptionData::createdb, 1, Rule::Any, 0, 0, Write::Yes},
    {"Archive", "networking", &TOptionData::networking, 0, Rule::Any, 0, 0, Write::Yes},
    {"Archive", "centralawp", &TOptionData::centralawp, 0, Rule::Any, 0, 0, Write::Yes},
    {"Archive", "savepwd", &TOptionData::savepwd, 0, Rule::Any, 0, 0, Write::Yes},
    {"User", "Level", &TOptionData::userLevel, 1, Rule::Range, 0, 10, Write::No},
};

struct StringKey {
    const char* section;
    const char* key;
    QString TOptionData::*field;
    // Used only when the key is absent; a key stored empty reads as empty.
    const char* fallback;
};

// String keys taken as they stand and always written.
const StringKey kStringKeys[] = {
    {"compute", "minmaxfile", &TOptionData::minmaxfile, "В покое"},
    {"compute", "filterfile", &TOptionData::filterfile, "current"},
    {"General", "awps", &TOptionData::awps, ""},
    {"General", "avetime1", &TOptionData::avetime1, "00:00"},
    {"General", "avetime2", &TOptionData::avetime2, "23:59"},
    {"Archive", "Server_l", &TOptionData::Server_l, "127.0.0.1"},
    {"Archive", "Dbname_l", &TOptionData::Dbname_l, "tavrin"},
    {"Archive", "User_l", &TOptionData::User_l, "togu7"},
    {"Archive", "dbengine", &TOptionData::dbengine, "InnoDB"},
};

// The network credentials: not written while the temporary local copy is in use.
const StringKey kNetworkKeys[] = {
    {"Archive", "Server", &TOptionData::Server, "127.0.0.1"},
    {"Archive", "Dbname", &TOptionData::Dbname, "tavrin"},
    {"Archive", "User", &TOptionData::User, "root"},
};

constexpr const char* kArchiveDirMarker = "INI-error";

QString s(const char* text)
{
    // The table literals are UTF-8, and some string fallbacks are not plain ASCII.
    return QString::fromUtf8(text);
}

// Traced: Port stored as "abc" reads as fallback 1, which is inside 1..255, so 1. Rate stored as
// 300 is outside 0..255, so the built-in Rate stays. A missing Id reads 0, which is not positive,
// so the built-in Id stays.
int read_int_key(const IniFile& ini, const IntKey& k, int current)
{
    const int v = ini.readInt(s(k.section), s(k.key), k.fallback);
    switch (k.rule) {
    case Rule::Any:
        return v;
    case Rule::Range:
        return (v >= k.lo && v <= k.hi) ? v : current;
    case Rule::Positive:
        return v > 0 ? v : current;
    case Rule::BelowOneIsTwo:
        // autorefreshv stored as 0 or -3 becomes 2; when it is missing, its fallback 2 passes
        // through.
        return v < 1 ? 2 : v;
    }
    // Reached only for a Rule outside the four enumerators.
    return current;
}

bool in_0_50(int v)
{
    return v >= 0 && v <= 50;
}

// "dd.mm.yy" is kept as "dd.mm.20yy".
QString full_year_date(const QString& text)
{
    // "20.08.03" becomes "20.08.2003"; ten-character dates and other shapes pass unchanged.
    if (text.size() == 8 && text.at(2) == QLatin1Char('.') && text.at(5) == QLatin1Char('.'))
        return text.left(6) + QLatin1String("20") + text.mid(6);
    return text;
}

QString password(const IniFile& ini, const SecretStore* secrets, const char* key, const char* fallback)
{
    // The secret store wins when it has the key; otherwise the [Archive] value in the file is
    // used, else the fallback.
    if (secrets) {
        QString value;
        if (secrets->read(s(key), value))
            return value;
    }
    return ini.readString(QStringLiteral("Archive"), s(key), s(fallback));
}

} // namespace

void load_settings(TOptionData& o, const QString& folder, const SecretStore* secrets)
{
    // Default construction supplies the built-in values. After this reset, every field the files
    // do not set keeps them, and the dataserver fallbacks below also come from here.
    const TOptionData builtIn;
    o = builtIn;
    o.programFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    o.dictFolder = o.programFolder + QStringLiteral("DICT");

    // When config is missing, every read below yields its fallback.
    const IniFile ini(o.programFolder + QStringLiteral("config"));
    for (const IntKey& k : kIntKeys)
        o.*k.field = read_int_key(ini, k, o.*k.field);
    for (const StringKey& k : kStringKeys)
        o.*k.field = ini.readString(s(k.section), s(k.key), s(k.fallback));
    // Network keys are always read; tempLocalCopy affects only saving.
    for (const StringKey& k : kNetworkKeys)
        o.*k.field = ini.readString(s(k.section), s(k.key), s(k.fallback));

    // The start-pressure flag starts on; its stored value is never read back.
    o.second_1 = true;
    // autobr is on only for exactly 1. noncp is on when missing, and the -1 that save writes for
    // off reads back as off.
    o.autobr = ini.readInt(QStringLiteral("measure"), QStringLiteral("autobr"), 0) == 1;
    o.noncp = ini.readInt(QStringLiteral("compute"), QStringLiteral("noncp"), 1) == 1;

    // The Measure fallback 0 passes in_0_50, so a missing key sets MinPress to 0. The compute
    // fallback -1 fails, so only a stored 0..50 overrides. Measure 10 with compute 60 gives 10.
    const int measureMin = ini.readInt(QStringLiteral("Measure"), QStringLiteral("MinPress"), 0);
    if (in_0_50(measureMin))
        o.MinPress = measureMin;
    // [compute] MinPress overrides [Measure] MinPress when present and valid.
    const int computeMin = ini.readInt(QStringLiteral("compute"), QStringLiteral("MinPress"), -1);
    if (in_0_50(computeMin))
        o.MinPress = computeMin;
    // A missing key gives 13; a stored 51 keeps the built-in value.
    const int minAn = ini.readInt(QStringLiteral("compute"), QStringLiteral("MinAnPress"), 13);
    if (in_0_50(minAn))
        o.MinAnPress = minAn;

    // print1..print5 default to -1, and points p1..p15 to 0, 20, ..., 280.
    for (int i = 0; i < 5; ++i)
        o.print[i] = ini.readInt(QStringLiteral("compute"), QStringLiteral("print%1").arg(i + 1), -1);
    for (int i = 0; i < 15; ++i)
        o.points[i] = ini.readInt(QStringLiteral("points"), QStringLiteral("p%1").arg(i + 1), 20 * i);

    const QString dat = ini.readString(QStringLiteral("compute"), QStringLiteral("Dat"), QStringLiteral("20.08.03"));
    // The fallback has eight characters and is taken as 20.08.2003. A stored value of seven or
    // fewer characters keeps the built-in Dat.
    if (dat.size() > 7)
        o.Dat = full_year_date(dat);

    // This is the same Port key read as text. A device path starting with "/" fails readInt, so
    // the table set Port to fallback 1, and the path is kept here; save writes it over the
    // integer.
    const QString port = ini.readString(QStringLiteral("Measure"), QStringLiteral("Port"), QString()).trimmed();
    if (port.startsWith(QLatin1Char('/')))
        o.PortPath = port;

    const QString language = ini.readString(QStringLiteral("General"), QStringLiteral("Language"), QStringLiteral("ru"));
    // Any other language code keeps the built-in Language.
    if (language == QLatin1String("en") || language == QLatin1String("ru")
        || language == QLatin1String("sv") || language == QLatin1String("sk"))
        o.Language = language;
    // The stored value is overwritten: always 0 after reading.
    o.usbr = 0;

    const QString dir = ini.readString(QStringLiteral("Archive"), QStringLiteral("Dir"), s(kArchiveDirMarker));
    if (dir != QLatin1String(kArchiveDirMarker))
        o.Dir = dir;

    o.Pass = password(ini, secrets, "Pass", "qmzrtk");
    // Once both passwords are read, a config that holds either of them in the file loses its group
    // and other permissions at once, without waiting for a save.
    o.Pass_l = password(ini, secrets, "Pass_l", "zqt5");
    // Older installations wrote the file readable by every user of the machine.
    if (ini.has(QStringLiteral("Archive"), QStringLiteral("Pass")) || ini.has(QStringLiteral("Archive"), QStringLiteral("Pass_l")))
        ini.make_owner_only();

    // A missing dataserver gives the built-in name and apn, port 7755 and auto 0.
    const IniFile server(o.programFolder + QStringLiteral("dataserver"));
    o.serverName = server.readString(QStringLiteral("Server"), QStringLiteral("name"), builtIn.serverName);
    o.serverApn = server.readString(QStringLiteral("Server"), QStringLiteral("apn"), builtIn.serverApn);
    o.serverPort = server.readInt(QStringLiteral("Server"), QStringLiteral("port"), 7755);
    o.serverAuto = server.readInt(QStringLiteral("Server"), QStringLiteral("auto"), 0);
}

bool save_settings(const TOptionData& o, SecretStore* secrets)
{
    // Opens the existing config, so keys not touched below are saved as they were. These include
    // Write::No keys and any key the program does not know.
    IniFile ini(o.programFolder + QStringLiteral("config"));
    for (const IntKey& k : kIntKeys)
        if (k.write == Write::Yes)
            ini.writeInt(s(k.section), s(k.key), o.*k.field);
    for (const StringKey& k : kStringKeys)
        ini.writeString(s(k.section), s(k.key), o.*k.field);
    // Overwrites the integer Port that the table loop just wrote.
    if (!o.PortPath.isEmpty())
        ini.writeString(QStringLiteral("Measure"), QStringLiteral("Port"), o.PortPath);

    // Written, although load_settings never reads it back.
    ini.writeInt(QStringLiteral("Measure"), QStringLiteral("second_1"), o.second_1 ? 1 : 0);
    // When autobr is on and olderFormRead is set, the stored autobr is left as it was; minanpress
    // below follows the same flag.
    if (!o.autobr)
        ini.writeInt(QStringLiteral("measure"), QStringLiteral("autobr"), 0);
    else if (!o.olderFormRead)
        ini.writeInt(QStringLiteral("measure"), QStringLiteral("autobr"), 1);
    ini.writeString(QStringLiteral("compute"), QStringLiteral("noncp"), o.noncp ? QStringLiteral("1") : QStringLiteral("-1"));
    ini.writeInt(QStringLiteral("compute"), QStringLiteral("autopulse"), o.autopulse);
    // Lower-case minpress lands in the same key as [compute] MinPress, since keys match without
    // case. The next load therefore takes it over [Measure] MinPress when it is 0..50.
    ini.writeInt(QStringLiteral("compute"), QStringLiteral("minpress"), o.MinPress);
    if (!o.olderFormRead)
        ini.writeInt(QStringLiteral("compute"), QStringLiteral("minanpress"), o.MinAnPress);
    for (int i = 0; i < 5; ++i)
        ini.writeInt(QStringLiteral("compute"), QStringLiteral("print%1").arg(i + 1), o.print[i]);
    for (int i = 0; i < 15; ++i)
        ini.writeInt(QStringLiteral("points"), QStringLiteral("p%1").arg(i + 1), o.points[i]);
    ini.writeString(QStringLiteral("General"), QStringLiteral("Language"), o.Language);
    // The table marks Domestic Write::No; it is written here under the lower-case name, which is
    // the same key for the case-blind reader.
    ini.writeInt(QStringLiteral("General"), QStringLiteral("domestic"), o.Domestic);
    // usbr is always stored as 0, matching the 0 that load_settings forces.
    ini.writeInt(QStringLiteral("General"), QStringLiteral("usbr"), 0);
    // An empty Dir is not written, so a Dir already in the file stays.
    if (!o.Dir.isEmpty())
        ini.writeString(QStringLiteral("Archive"), QStringLiteral("Dir"), o.Dir);

    // available() is asked once for both passwords.
    const bool secretsKept = secrets && secrets->available();
    // With the temporary local copy in use, the network server, database, user and Pass stay as
    // the file and the secret store already hold them.
    if (!o.tempLocalCopy) {
        for (const StringKey& k : kNetworkKeys)
            ini.writeString(s(k.section), s(k.key), o.*k.field);
        // The file copy is removed only after the store has accepted the password. When the store
        // fails, the password stays in the file, which the save below makes owner-only.
        if (secretsKept && secrets->write(QStringLiteral("Pass"), o.Pass))
            ini.remove(QStringLiteral("Archive"), QStringLiteral("Pass"));
        else
            ini.writeString(QStringLiteral("Archive"), QStringLiteral("Pass"), o.Pass);
    }
    // Pass_l follows the same rule, but it is saved whatever tempLocalCopy says.
    if (secretsKept && secrets->write(QStringLiteral("Pass_l"), o.Pass_l))
        ini.remove(QStringLiteral("Archive"), QStringLiteral("Pass_l"));
    else
        ini.writeString(QStringLiteral("Archive"), QStringLiteral("Pass_l"), o.Pass_l);

    // The file may hold the database passwords: readable by its owner only.
    bool ok = ini.save(true);

    IniFile server(o.programFolder + QStringLiteral("dataserver"));
    server.writeString(QStringLiteral("Server"), QStringLiteral("name"), o.serverName);
    server.writeString(QStringLiteral("Server"), QStringLiteral("apn"), o.serverApn);
    server.writeInt(QStringLiteral("Server"), QStringLiteral("port"), o.serverPort);
    server.writeInt(QStringLiteral("Server"), QStringLiteral("auto"), o.serverAuto);
    // dataserver is saved even when config failed: with save() first, the && cannot skip it, and
    // ok reports both results.
    ok = server.save() && ok;
    return ok;
}

}
