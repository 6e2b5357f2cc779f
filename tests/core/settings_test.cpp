/*
 * Runs load_settings/save_settings on TOptionData and load_requisites/save_requisites on TReqs
 * against config and req files in a temporary folder. The SettingsFiles fixture writes raw config
 * text, loads a fresh TOptionData and reads the file back as text or through IniFile. The tests
 * cover range rules, where a rejected value falls back to its built-in one, and case-insensitive
 * names. They also cover string rules, older cp1251 files, what saving writes or skips, and
 * owner-only permissions on files holding passwords.
 */
#include "core/inifile.h"
#include "core/optiondata.h"
#include "core/reqs.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;

namespace {

class SettingsFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Ends in a slash because paths are joined to it by plain concatenation. load_settings stores
    // this exact string as programFolder.
    QString folder() const { return dir.path() + QLatin1Char('/'); }

    void writeConfig(const QByteArray& text)
    {
        QFile f(folder() + QStringLiteral("config"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A fresh default TOptionData for each load, so no value carries over from an earlier case.
    TOptionData load()
    {
        TOptionData o;
        load_settings(o, folder());
        return o;
    }
    QString configText() const
    {
        QString text;
        read_text_file(folder() + QStringLiteral("config"), text);
        return text;
    }
};

// A pointer to member lets one table check several different int fields.
struct IntCase {
    const char* config;
    int TOptionData::*field;
    int expected;
};

TEST_F(SettingsFiles, ReadingRulesKeepOrRejectStoredValues)
{
    // A value the field does not accept gives its built-in value. Port 0 or 300 gives 1 while 7
    // stays, MaxCnt 40 stays while 60 gives 300, and non-numeric porog_k gives 14. [User] Level
    // fills userLevel, separate from [compute] Level.
    const IntCase cases[] = {
        {"[Measure]\nPort=0\n", &TOptionData::Port, 1},
        {"[Measure]\nPort=300\n", &TOptionData::Port, 1},
        {"[Measure]\nPort=7\n", &TOptionData::Port, 7},
        {"[Measure]\nMaxCnt=40\n", &TOptionData::MaxCnt, 40},
        {"[Measure]\nMaxCnt=60\n", &TOptionData::MaxCnt, 300},
        {"[Measure]\nMaxCnt=300\n", &TOptionData::MaxCnt, 300},
        {"[Measure]\nRate=-1\n", &TOptionData::Rate, 30},
        {"[Measure]\nStartPress=-5\n", &TOptionData::StartPress, 0},
        {"[compute]\nsadlimit=30\n", &TOptionData::sadlimit, 50},
        {"[compute]\nsadlimit=100\n", &TOptionData::sadlimit, 100},
        {"[compute]\nPreCapVal=0\n", &TOptionData::PreCapVal, 6},
        {"[compute]\nPreCap=2\n", &TOptionData::PreCap, 0},
        {"[General]\nautorefreshv=0\n", &TOptionData::autorefreshv, 2},
        {"[General]\nautorefreshv=-4\n", &TOptionData::autorefreshv, 2},
        {"[General]\nautorefreshv=9\n", &TOptionData::autorefreshv, 9},
        {"[compute]\nMinAnPress=51\n", &TOptionData::MinAnPress, 13},
        {"[compute]\nId=-3\n", &TOptionData::Id, 0},
        {"[compute]\npoly=0\n", &TOptionData::poly, 2},
        {"[compute]\nLevel=11\n", &TOptionData::Level, 1},
        {"[User]\nLevel=4\n", &TOptionData::userLevel, 4},
        {"[compute]\nporog_k=abc\n", &TOptionData::porog_k, 14},
        {"[General]\nusbr=1\n", &TOptionData::usbr, 0},
        // Sections and keys match without regard to case.
        {"[MEASURE]\nport=9\n", &TOptionData::Port, 9},
        {"[Compute]\nSADLIMIT=70\n", &TOptionData::sadlimit, 70},
    };
    for (const IntCase& c : cases) {
        // Each case overwrites the whole config, so cases never mix.
        writeConfig(c.config);
        EXPECT_EQ(load().*c.field, c.expected) << c.config;
    }
}

// compute's MinPress wins only when it is accepted: 10 is taken, 70 is rejected, and Measure's 20
// remains.
TEST_F(SettingsFiles, ComputeMinPressOverridesMeasureMinPress)
{
    writeConfig("[Measure]\nMinPress=20\n[compute]\nMinPress=10\n");
    EXPECT_EQ(load().MinPress, 10);
    writeConfig("[Measure]\nMinPress=20\n[compute]\nMinPress=70\n");
    EXPECT_EQ(load().MinPress, 20);
    writeConfig("[Measure]\nMinPress=20\n");
    EXPECT_EQ(load().MinPress, 20);
}

// With no config every field keeps its built-in value. programFolder and dictFolder come from the
// folder passed to load_settings.
TEST_F(SettingsFiles, MissingFileGivesBuiltInValues)
{
    const TOptionData o = load();
    const TOptionData defaults;
    EXPECT_EQ(o.Port, 1);
    EXPECT_EQ(o.MaxCnt, 300);
    EXPECT_EQ(o.Language, QStringLiteral("ru"));
    EXPECT_EQ(o.minmaxfile, QStringLiteral("В покое"));
    EXPECT_EQ(o.avetime1, QStringLiteral("00:00"));
    EXPECT_EQ(o.avetime2, QStringLiteral("23:59"));
    EXPECT_EQ(o.Dat, QStringLiteral("20.08.2003"));
    EXPECT_EQ(o.Dir, QString());
    EXPECT_EQ(o.createdb, 1);
    EXPECT_EQ(o.points[14], 280);
    EXPECT_EQ(o.print[0], -1);
    EXPECT_TRUE(o.noncp);
    EXPECT_FALSE(o.autobr);
    EXPECT_EQ(o.programFolder, folder());
    EXPECT_EQ(o.dictFolder, folder() + QStringLiteral("DICT"));
    EXPECT_EQ(o.Pass_l, defaults.Pass_l);
}

// A six-character Dat with a two-digit year is widened: 01.02.09 becomes 01.02.2009. "INI-error"
// as Dir gives an empty folder.
TEST_F(SettingsFiles, StringRules)
{
    writeConfig("[compute]\nDat=01.02.09\n[General]\nLanguage=de\n[Archive]\nDir=INI-error\n");
    TOptionData o = load();
    EXPECT_EQ(o.Dat, QStringLiteral("01.02.2009"));
    EXPECT_EQ(o.Language, QStringLiteral("ru"));
    EXPECT_EQ(o.Dir, QString());

    writeConfig("[compute]\nDat=1.2.09\n[General]\nLanguage=sv\n[Archive]\nDir=/srv/arc\n");
    o = load();
    EXPECT_EQ(o.Dat, QStringLiteral("20.08.2003")); // seven characters: not taken
    EXPECT_EQ(o.Language, QStringLiteral("sv"));
    EXPECT_EQ(o.Dir, QStringLiteral("/srv/arc"));
}

// The text is cp1251 with CRLF line ends, and load must decode it.
TEST_F(SettingsFiles, Cp1251FileFromAnOlderInstallationReads)
{
    writeConfig(encode_cp1251(QStringLiteral("[compute]\r\nminmaxfile=Нагрузка\r\nsadlimit=60\r\n")));
    const TOptionData o = load();
    EXPECT_EQ(o.minmaxfile, QStringLiteral("Нагрузка"));
    EXPECT_EQ(o.sadlimit, 60);
}

// noncp=false is written as "-1" and true as "1". Saving skips nom and MaxCnt.
TEST_F(SettingsFiles, SaveWritesFlagsAsTheyAreRead)
{
    TOptionData o = load();
    o.noncp = false;
    o.second_1 = false;
    o.Language = QStringLiteral("sk");
    o.MinPress = 12;
    ASSERT_TRUE(save_settings(o));
    IniFile ini(folder() + QStringLiteral("config"));
    EXPECT_EQ(ini.readString(QStringLiteral("compute"), QStringLiteral("noncp")), QStringLiteral("-1"));
    // Written from the flag, although it is never read back.
    EXPECT_EQ(ini.readString(QStringLiteral("Measure"), QStringLiteral("second_1")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("compute"), QStringLiteral("minpress")), QStringLiteral("12"));
    EXPECT_FALSE(ini.has(QStringLiteral("compute"), QStringLiteral("nom")));
    EXPECT_FALSE(ini.has(QStringLiteral("Measure"), QStringLiteral("MaxCnt")));

    o.noncp = true;
    ASSERT_TRUE(save_settings(o));
    const TOptionData back = load();
    EXPECT_TRUE(back.noncp);
    EXPECT_TRUE(back.second_1);
    EXPECT_EQ(back.Language, QStringLiteral("sk"));
    EXPECT_EQ(back.MinPress, 12);
    EXPECT_NE(configText().indexOf(QStringLiteral("noncp=1")), -1);
}

// Port is either a number or a device path. A path goes into PortPath and leaves Port at 1,
// surrounding spaces are trimmed, and text that is neither, such as "COM3", gives 1 and no path.
TEST_F(SettingsFiles, PortIsANumberOrADevicePath)
{
    struct Case { const char* config; int port; const char* path; };
    const Case cases[] = {
        {"[Measure]\nPort=7\n", 7, ""},
        {"[Measure]\nPort=300\n", 1, ""},
        {"[Measure]\nPort=/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0\n", 1,
         "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"},
        {"[Measure]\nPort= /dev/pts/7 \n", 1, "/dev/pts/7"},
        {"[Measure]\nPort=COM3\n", 1, ""},
    };
    for (const Case& c : cases) {
        writeConfig(c.config);
        const TOptionData o = load();
        EXPECT_EQ(o.Port, c.port) << c.config;
        EXPECT_EQ(o.PortPath, QString::fromLatin1(c.path)) << c.config;
    }
    // Written back as it was given: the path, or the number.
    TOptionData o = load();
    ASSERT_TRUE(save_settings(o));
    // The last case loaded has no path and Port 1, so a plain "1" is written.
    EXPECT_EQ(IniFile(folder() + QStringLiteral("config")).readString(QStringLiteral("Measure"), QStringLiteral("Port")), QStringLiteral("1"));
    o.PortPath = QStringLiteral("/tmp/tavrin-dev0");
    ASSERT_TRUE(save_settings(o));
    EXPECT_EQ(load().PortPath, QStringLiteral("/tmp/tavrin-dev0"));
    o.PortPath.clear();
    o.Port = 66;
    ASSERT_TRUE(save_settings(o));
    EXPECT_EQ(load().Port, 66);
    EXPECT_TRUE(load().PortPath.isEmpty());
}

// With olderFormRead set, MinAnPress stays at the file's 20 although the data holds 30, while
// autobr is written from the flag, 1 and then 0.
TEST_F(SettingsFiles, OlderFormRowKeepsAutobrAndMinAnPressUnwritten)
{
    writeConfig("[measure]\nautobr=1\n[compute]\nMinAnPress=20\n");
    TOptionData o = load();
    ASSERT_TRUE(o.autobr);
    o.MinAnPress = 30;
    o.olderFormRead = true;
    ASSERT_TRUE(save_settings(o));
    IniFile ini(folder() + QStringLiteral("config"));
    EXPECT_EQ(ini.readString(QStringLiteral("measure"), QStringLiteral("autobr")), QStringLiteral("1"));
    EXPECT_EQ(ini.readInt(QStringLiteral("compute"), QStringLiteral("MinAnPress"), -1), 20);

    o.autobr = false;
    ASSERT_TRUE(save_settings(o));
    EXPECT_EQ(IniFile(folder() + QStringLiteral("config")).readString(QStringLiteral("measure"), QStringLiteral("autobr")),
              QStringLiteral("0"));
}

// While on the temporary local copy, saving keeps the network server and password already in the
// file but still writes other settings such as sadlimit.
TEST_F(SettingsFiles, NetworkCredentialsSkippedWhileOnTemporaryLocalCopy)
{
    TOptionData o = load();
    o.Server = QStringLiteral("db.clinic");
    o.Pass = QStringLiteral("net-secret");
    ASSERT_TRUE(save_settings(o));
    o.tempLocalCopy = true;
    o.Server = QStringLiteral("127.0.0.1");
    o.Pass = QStringLiteral("local-value");
    o.sadlimit = 80;
    ASSERT_TRUE(save_settings(o));
    const TOptionData back = load();
    EXPECT_EQ(back.Server, QStringLiteral("db.clinic"));
    EXPECT_EQ(back.Pass, QStringLiteral("net-secret"));
    EXPECT_EQ(back.sadlimit, 80);
}

// After a save, config and req are readable by their owner only.
TEST_F(SettingsFiles, FilesHoldingSecretsAreOwnerOnly)
{
    TOptionData o = load();
    ASSERT_TRUE(save_settings(o));
    TReqs reqs;
    ASSERT_TRUE(save_requisites(reqs, folder()));
    for (const char* name : {"config", "req"}) {
        const auto perms = QFile::permissions(folder() + QString::fromLatin1(name));
        EXPECT_TRUE(perms & QFileDevice::ReadOwner) << name;
        EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) << name;
    }
}

// Files left readable by group and others lose that on load only if they hold a password key; the
// others keep their permissions.
TEST_F(SettingsFiles, ReadingAWorldReadableFileHoldingASecretMakesItOwnerOnly)
{
    // As an older installation left them: 0644.
    const struct {
        const char* name;
        const char* text;
        bool secret;
    } cases[] = {
        {"config", "[Archive]\r\nPass_l=zqt5\r\n", true},
        {"config", "[archive]\r\npass=qmzrtk\r\n", true},
        {"config", "[compute]\r\nosc=1\r\n", false},
        {"req", "[all]\r\npassword=58241\r\n", true},
        {"req", "[all]\r\nnm=Clinic\r\n", false},
    };
    for (const auto& c : cases) {
        const QString path = folder() + QString::fromLatin1(c.name);
        ASSERT_TRUE(write_text_file(path, QString::fromLatin1(c.text)));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::ReadOther));
        if (QLatin1String(c.name) == QLatin1String("req")) {
            TReqs reqs;
            load_requisites(reqs, folder());
        } else {
            load();
        }
        const auto perms = QFile::permissions(path);
        EXPECT_TRUE(perms & QFileDevice::ReadOwner) << c.text;
        // The expected value is true exactly when group and others can no longer read the file.
        EXPECT_EQ(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), c.secret) << c.text;
        // Removed so the next case with the same name starts from a new file.
        QFile::remove(path);
    }
}

// The data server name and port survive a save. Requisites text with a semicolon and quotes reads
// back unchanged, and the password keeps its built-in value through the round trip.
TEST_F(SettingsFiles, DataServerAndRequisitesRoundTrip)
{
    TOptionData o = load();
    EXPECT_EQ(o.serverPort, 7755);
    o.serverName = QStringLiteral("192.168.5.5");
    o.serverPort = 9000;
    ASSERT_TRUE(save_settings(o));
    EXPECT_EQ(load().serverPort, 9000);
    EXPECT_EQ(load().serverName, QStringLiteral("192.168.5.5"));

    TReqs reqs;
    load_requisites(reqs, folder());
    EXPECT_EQ(reqs.doctnm, QStringLiteral("Врач"));
    reqs.nm = QStringLiteral("Поликлиника №1; \"Север\"");
    reqs.armcode = QStringLiteral("K0042");
    ASSERT_TRUE(save_requisites(reqs, folder()));
    TReqs back;
    load_requisites(back, folder());
    EXPECT_EQ(back.nm, reqs.nm);
    EXPECT_EQ(back.armcode, QStringLiteral("K0042"));
    EXPECT_EQ(back.password, QStringLiteral("58241"));
}

}
