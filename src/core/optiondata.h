#pragma once

#include <QString>
#include <array>

namespace tv {

class SecretStore;

// The process-wide settings record, loaded once at start from `config` and `dataserver` in
// the data folder. Field names are the settings keys. The keys, their built-in values and
// reading rules are declared together in optiondata.cpp; nothing else reads the files.
struct TOptionData {
    // Derived paths, set before the files are read.
    QString programFolder; // the data folder, with a trailing "/"
    QString dictFolder;    // programFolder + "DICT"

    // [Measure]
    bool second_1 = true; // start-pressure line in the protocol; written, never read back
    int Port = 1;
    // The same key may name the device instead (a /dev/serial/by-id/... link, a
    // pseudo-terminal); it then wins over the number and is written back as the path.
    QString PortPath;
    int MinPress = 0;     // [Measure] value, overridden by [compute] MinPress
    int StartPress = 0;
    int LowPress = 0;
    int MaxCnt = 300;
    int Rate = 30;
    int autobrv = 300;
    bool autobr = false;

    // [compute]
    int osc = 0;
    bool noncp = true;
    int osccorr = 0;
    int osccorr2 = 0;
    int Id = 0;
    QString minmaxfile = QStringLiteral("В покое");
    QString filterfile = QStringLiteral("current");
    int minpulse = 60;
    int maxpulse = 100;
    int autopulse = 0;
    int dailyave = 0;
    int slowmachine = 100;
    int porog_k = 14;
    int abs_o = 0;
    int time_output = 0;
    int critical_react = 1;
    int tsk_on = 0;
    int ap_on = 0;
    int devtype = 1;
    int encor = 1;
    int V_ad = 0;
    int p_marks = 1;
    int est_on = 0;
    int VBarView = 0;
    int nom = 1;
    int poly = 2;
    std::array<int, 5> print{-1, -1, -1, -1, -1}; // print1 .. print5
    int antialias = 0;
    int usefilter = 0;
    QString Dat = QStringLiteral("20.08.2003");
    int MinAnPress = 13;
    int sadlimit = 50;
    int PreCapVal = 6;
    int PreCap = 0;
    int VP = 0;
    int Level = 1;

    // [General]
    QString Language = QStringLiteral("ru");
    int Domestic = 0;
    int pediatric = 1;
    int usbr = 0;
    int delayed_alert = 0;
    int urgentfilter = 0;
    int autorefresh = 0;
    int autorecount = 0;
    int autorefreshv = 2;
    int useawp = 0;
    QString awps;
    int filter_critical = 0;
    int filter_cperiod = 0;
    int filter_mail = 0;
    int filter_scontrol = 0;
    int filter_visor = 0;
    int filter_dereg = 0;
    int m_device = 0;
    QString avetime1; // built-in value empty; the key's default is "00:00"
    QString avetime2; // built-in value empty; the key's default is "23:59"
    int avegraphs = 0;
    int avetime = 0;
    int stretchgraphs = 0;
    int equalschemes = 0;

    // [intro]
    int show = 1;
    int hide_unreg_meas = 1;

    // [844]
    int calc = 1;

    // [Archive]
    QString Dir; // archive folder
    QString Server = QStringLiteral("127.0.0.1");
    QString Dbname = QStringLiteral("tavrin");
    QString User = QStringLiteral("root");
    QString Pass = QStringLiteral("qmzrtk");
    int local_copys = 1;
    QString Server_l = QStringLiteral("127.0.0.1");
    QString Dbname_l = QStringLiteral("tavrin");
    QString User_l = QStringLiteral("togu7");
    QString Pass_l = QStringLiteral("zqt5");
    int createdb = 1;
    int networking = 0;
    int centralawp = 0;
    int savepwd = 0;
    QString dbengine = QStringLiteral("InnoDB"); // storage engine of new databases

    // [points]
    std::array<int, 15> points{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280};

    // [User]
    int userLevel = 1;

    // `dataserver`, [Server]
    QString serverName = QStringLiteral("10.0.0.1");
    QString serverApn = QStringLiteral("internet");
    int serverPort = 7755;
    int serverAuto = 0;

    // Run-time flags, never read from the files.
    bool tempLocalCopy = false;  // the user switched to the temporary local copy
    bool olderFormRead = false;  // the last measurement read was an older-form row
};

// Sets the built-in values, then reads `config` and `dataserver` from `folder`. Never fails:
// a missing file or key, or a rejected value, gives the built-in value. The passwords come
// from `secrets` when it holds them, else from `config` (older installations).
void load_settings(TOptionData& options, const QString& folder, const SecretStore* secrets = nullptr);

// Writes the keys marked for writing to `config` (owner-only permissions) and the four
// `dataserver` keys. The network credentials are skipped while the temporary local copy is
// in use. Passwords go to `secrets` when it can keep them; otherwise into `config`.
bool save_settings(const TOptionData& options, SecretStore* secrets = nullptr);

}
