// A start with the argument "file": the request in "reg_in.ini", its patient found or added
// on a private server, and the main window's part (cursor, "Finish", the port setting).
#include "core/optiondata.h"
#include "db/fileregistration.h"
#include "db/tbmarks.h"
#include "db/txfilter.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "ui/mainwindow.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/questionwindow.h"
#include "uitestapp.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Fixture on a private database, with helpers that write a request file into a folder and count
// patients by name.
class FileRegistrationTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
    }
    void writeRequest(const QString& folder, const QByteArray& text)
    {
        // The request is written under the registration file name, and QFile closes it when the
        // helper returns.
        QFile f(QDir(folder).filePath(FileRegistration::kFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    int rows(const QString& name)
    {
        // The name is bound as a parameter, not pasted into the query, so names with quotes count
        // correctly.
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient WHERE namp=?"), {name}).toInt();
    }
};

}

// Pure conversions, with no database or window.
TEST(FileRegistrationRules, BirthDateAndSexConversion)
{
    // Each row pairs a birthday value from the file with the text stored for b_date. Spaces around
    // a valid date are trimmed; any other shape, including an impossible day such as 31.02, gives
    // the zero date.
    const struct {
        const char* birthday;
        const char* stored;
    } dates[] = {
        {"03.02.1960", "1960-02-03"},
        {" 29.02.2000 ", "2000-02-29"},
        {"", "0000-00-00"},         // the key missing
        {"3.2.1960", "0000-00-00"}, // not the dd.mm.yyyy shape
        {"31.02.1960", "0000-00-00"},
        {"1960-02-03", "0000-00-00"},
    };
    for (const auto& c : dates)
        EXPECT_EQ(FileRegistration::birth_date_text(QString::fromUtf8(c.birthday)), QString::fromUtf8(c.stored))
            << c.birthday;
    // Spaces are trimmed here too: "1", "m" and "M" give "М", and anything else, the empty value
    // included, gives "Ж".
    for (const char* male : {"1", "m", "M", " 1 "})
        EXPECT_EQ(FileRegistration::sex_letter(QString::fromLatin1(male)), QStringLiteral("М")) << male;
    for (const char* other : {"0", "2", "f", ""})
        EXPECT_EQ(FileRegistration::sex_letter(QString::fromLatin1(other)), QStringLiteral("Ж")) << other;

    TOptionData o;
    o.Port = 1;
    RegistrationRequest r;
    // A port of 0, the request's default, or one out of range such as 256 returns false and keeps
    // the setting at 1; 7 is applied.
    EXPECT_FALSE(FileRegistration::apply_port(o, r)); // 0: the setting stays
    r.port = 256;
    EXPECT_FALSE(FileRegistration::apply_port(o, r));
    r.port = 7;
    EXPECT_TRUE(FileRegistration::apply_port(o, r));
    EXPECT_EQ(o.Port, 7);
    // A device named by its path gives way to the number asked for, even the same number.
    o.PortPath = QStringLiteral("/dev/serial/by-id/usb-cuff");
    // A device path set in the options is cleared even when the number asked for equals the
    // current one, and the call reports a change.
    EXPECT_TRUE(FileRegistration::apply_port(o, r));
    EXPECT_EQ(o.Port, 7);
    EXPECT_TRUE(o.PortPath.isEmpty());
}

TEST(FileRegistrationRules, RequestFileAndItsDefaults)
{
    QTemporaryDir exe, data;
    // Neither folder holds a request: it is read as missing, every value its default.
    const QString missing = FileRegistration::find_file(exe.path(), data.path());
    EXPECT_EQ(missing, QDir(exe.path()).filePath(QStringLiteral("reg_in.ini")));
    const RegistrationRequest none = FileRegistration::read_request(missing);
    EXPECT_FALSE(none.fileRead);
    EXPECT_EQ(none.name, QStringLiteral("undefined"));
    EXPECT_EQ(none.height, 170);
    EXPECT_EQ(none.weight, 70);
    EXPECT_EQ(none.port, 0);
    EXPECT_EQ(none.sex, QStringLiteral("m"));

    // The data folder's file is taken when the program's folder has none; keys ignore case
    // and a malformed number keeps its default.
    QFile f(QDir(data.path()).filePath(QStringLiteral("reg_in.ini")));
    // CRLF line ends, an upper-case key and a non-numeric weight: the name and numbers are read,
    // weight keeps 70, and sex stays the raw "1" until sex_letter converts it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[init]\r\nNAME=Иванов И.И.\r\nheight=182\r\nweight=x\r\nport=3\r\nsex=1\r\nbirthday=03.02.1960\r\n");
    f.close();
    const QString found = FileRegistration::find_file(exe.path(), data.path());
    EXPECT_EQ(found, f.fileName());
    const RegistrationRequest r = FileRegistration::read_request(found);
    EXPECT_TRUE(r.fileRead);
    EXPECT_EQ(r.name, QStringLiteral("Иванов И.И."));
    EXPECT_EQ(r.height, 182);
    EXPECT_EQ(r.weight, 70);
    EXPECT_EQ(r.port, 3);
    EXPECT_EQ(r.sex, QStringLiteral("1"));
    EXPECT_EQ(r.birthday, QStringLiteral("03.02.1960"));
}

TEST_F(FileRegistrationTest, FindsTheSamePatientAndAddsANewOneOnce)
{
    // An existing patient whose name and birth date match the request.
    raw(QStringLiteral("INSERT INTO adpatient SET id='old', namp='Petrov', b_date='1960-02-03', sex='М', "
                       "height=175, weight=80"));
    RegistrationRequest known;
    known.name = QStringLiteral("Petrov");
    known.birthday = QStringLiteral("03.02.1960");
    // Starts true, so the check below proves find_or_insert sets it false on a match.
    bool inserted = true;
    EXPECT_EQ(FileRegistration::find_or_insert(*db, known, &inserted), QStringLiteral("old"));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(rows(QStringLiteral("Petrov")), 1);

    // Same name, another birth date: another patient. A quote in the name is only a character.
    const struct {
        const char* name;
        const char* birthday;
        const char* sex;
        const char* letter;
        const char* stored;
    } fresh[] = {
        {"Petrov", "04.02.1960", "1", "М", "1960-02-04"},
        {"O'Brien", "01.12.1975", "0", "Ж", "1975-12-01"},
        {"undefined", "", "m", "М", "0000-00-00"},
        {"Smith", "02.03.1980", "2", "Ж", "1980-03-02"},
    };
    // Each row is inserted once with fixed height and weight, read back by its new id, then found
    // again without a second insert.
    for (const auto& c : fresh) {
        RegistrationRequest r;
        r.name = QString::fromUtf8(c.name);
        r.birthday = QString::fromUtf8(c.birthday);
        r.sex = QString::fromUtf8(c.sex);
        r.height = 181;
        r.weight = 77;
        const QString id = FileRegistration::find_or_insert(*db, r, &inserted);
        ASSERT_FALSE(id.isEmpty()) << c.name;
        EXPECT_TRUE(inserted) << c.name;
        // Generated ids have 30 characters.
        EXPECT_EQ(id.size(), 30); // the key generator's keys
        // b_date is cast to text, so the zero date compares as a string.
        QSqlQuery q = raw(QStringLiteral("SELECT namp, CAST(b_date AS CHAR), sex, height, weight FROM adpatient "
                                         "WHERE id=?"),
                          {id});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), r.name);
        EXPECT_EQ(q.value(1).toString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(q.value(2).toString(), QString::fromUtf8(c.letter));
        EXPECT_EQ(q.value(3).toInt(), 181);
        EXPECT_EQ(q.value(4).toInt(), 77);
        // The second start with the same file finds it.
        EXPECT_EQ(FileRegistration::find_or_insert(*db, r, &inserted), id) << c.name;
        // The second lookup with the same request returns the same id and inserts nothing.
        EXPECT_FALSE(inserted);
    }
    // The second Petrov is a separate patient because the birth date differs.
    EXPECT_EQ(rows(QStringLiteral("Petrov")), 2);
    EXPECT_EQ(rows(QStringLiteral("O'Brien")), 1);
}

TEST_F(FileRegistrationTest, WindowPutsTheCursorOnThePatientAndSavesThePort)
{
    // Thirty other patients, "Patient 00" to "Patient 29", zero-padded to two digits, besides the
    // one from the request.
    for (int i = 0; i < 30; ++i)
        raw(QStringLiteral("INSERT INTO adpatient SET id=?, namp=?, b_date='1970-01-01', sex='М', height=170, "
                           "weight=70"),
            {QStringLiteral("p%1").arg(i), QStringLiteral("Patient %1").arg(i, 2, 10, QLatin1Char('0'))});
    // An empty executable folder, so the request in the program folder is the one found.
    QTemporaryDir exe;
    writeRequest(options.programFolder, "[Init]\nname=Sidorov\nbirthday=05.06.1950\nsex=1\nport=4\n");
    WorkstationSession session;
    MainWindow window(session);
    window.setExecutableFolder(exe.path());
    window.attach(*db, options, nullptr, QStringLiteral("A0001"));
    window.show();
    // Port 4 has no device here: the measurement started for the patient reports it.
    QStringList shown;
    // Messages appear at times the test cannot know, so a timer polls every 20 ms, records each
    // question window's text and closes the window.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* modal = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget())) {
            shown << modal->text();
            modal->close();
        }
    });
    closer.start(20);
    window.startFromFile();
    window.model()->waitForKeys();
    // Waits until the measurement started for the patient has a result; 2 comes with the
    // connection message, as no device is on port 4.
    ASSERT_TRUE(test::wait_until([&window] { return window.lastMeasurement().result >= 0; }));
    EXPECT_EQ(window.model()->nameAt(window.grid()->currentRow()), QStringLiteral("Sidorov"));
    EXPECT_EQ(window.button(QStringLiteral("exit"))->text(), QStringLiteral("Finish"));
    EXPECT_EQ(window.lastMeasurement().result, 2);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Check connection, power and port number")});
    closer.stop();
    // The requested port is written to the settings, which are read back here from the program
    // folder.
    TOptionData saved;
    load_settings(saved, options.programFolder);
    EXPECT_EQ(saved.Port, 4);

    // Without a file: the message, then the measurement for the default patient all the same.
    QFile::remove(QDir(options.programFolder).filePath(FileRegistration::kFileName));
    // With the file removed, the read error comes first; the measurement still runs, for the
    // default patient named "undefined".
    shown.clear();
    closer.start(20);
    window.startFromFile();
    window.model()->waitForKeys();
    ASSERT_TRUE(test::wait_until([&shown] { return shown.size() >= 2; }));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Error reading input file"),
                                  QStringLiteral("Check connection, power and port number")}));
    EXPECT_EQ(window.model()->nameAt(window.grid()->currentRow()), QStringLiteral("undefined"));
}
