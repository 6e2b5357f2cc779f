// tavrin-report on a data folder whose patient and measurements tavrin-admin stored.
#include "core/optiondata.h"
#include "db/schemestore.h"
#include "support/dbtest.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// exitCode stays −1 when the program did not finish in time or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs a program from the build's binary folder with --home prepended to args. TAVRIN_HOME is
// removed from the environment so only --home chooses the data folder. The keyring is turned off
// through its variable. The wait is up to 180 seconds.
ToolRun run(const char* program, const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    env.remove(QStringLiteral("TAVRIN_HOME"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRIN_BIN_DIR "/") + QLatin1String(program), QStringList{QStringLiteral("--home"), home} + args);
    ToolRun r;
    // The exit code is taken only for a normal exit. Both output channels are read either way, so
    // a failure's messages still reach the assertion text.
    if (p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Extracts the PDF's text with pdftotext in layout mode, written to standard output. The test
// fails if extraction takes over 60 seconds.
QString pdf_text(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The fixture creates the database and saves settings. It adds one patient through tavrin-admin,
// which prints the new id. It then stores two fixture signal files for that patient through
// tavrin-admin. measurements holds their ids in storage order.
class ReportTool : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        createDatabase();
        ASSERT_TRUE(save_settings(options));
        const ToolRun added = run("tavrin-admin", folder.path(),
                              {QStringLiteral("add-patient"), QStringLiteral("--name"), QStringLiteral("Kuznetsov Pavel"),
                               QStringLiteral("--birth"), QStringLiteral("1959-11-03"), QStringLiteral("--sex"),
                               QStringLiteral("M"), QStringLiteral("--height"), QStringLiteral("181"),
                               QStringLiteral("--weight"), QStringLiteral("88")});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
        // trimmed() drops the trailing newline so the id can be passed back as an argument.
        patient = added.out.trimmed();
        for (const char* file : {"devsim-classic-normal.sga", "devsim-hypertensive.sga"}) {
            const ToolRun stored = run("tavrin-admin", folder.path(),
                                   {QStringLiteral("store"), QStringLiteral("--patient"), patient,
                                    QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(file)});
            ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
            // The highest measno for the patient right after each store belongs to the measurement
            // just stored.
            measurements << rawValue(QStringLiteral("SELECT id_m FROM admeas WHERE id=? ORDER BY measno DESC LIMIT 1"),
                                     {patient})
                                .toString();
        }
    }

    ToolRun report(const QStringList& args) { return run("tavrin-report", folder.path(), args); }

    QString patient;
    QStringList measurements;
};

} // namespace

// Each report kind must produce a one-page English PDF. The PDF must show the patient's name, the
// text that marks its kind and the footer.
TEST_F(ReportTool, WritesEachProtocolKindToPdf)
{
    const struct {
        QStringList args;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("--last")}, "Msmnt date"},
        {{QStringLiteral("--measurement"), QString()}, "Msmnt date"},
        {{QStringLiteral("--kind"), QStringLiteral("averaged")}, "total: 2"},
        {{QStringLiteral("--kind"), QStringLiteral("dynamic")}, "Cardiac Activity"},
        {{QStringLiteral("--kind"), QStringLiteral("statistics")}, "Statistic data"},
        {{QStringLiteral("--kind"), QStringLiteral("diagrams")}, "Systolic BP"},
    };
    int n = 0;
    // c is a copy because cases is const and the placeholder below is filled in per case.
    for (auto c : cases) {
        // An empty second argument is the placeholder for a measurement id. The ids exist only
        // after SetUp, so the first stored id is filled in here.
        if (c.args.size() == 2 && c.args[1].isEmpty())
            c.args[1] = measurements.first();
        // ++n gives each case its own file, p1.pdf, p2.pdf and so on, so a case cannot pass on an
        // earlier case's output.
        const QString out = folder.filePath(QStringLiteral("p%1.pdf").arg(++n));
        const ToolRun r = report(QStringList{QStringLiteral("--patient"), patient, QStringLiteral("--out"), out,
                                         QStringLiteral("--language"), QStringLiteral("en")}
                             + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String("1 page"))) << r.out.toStdString();
        const QString text = pdf_text(out);
        EXPECT_TRUE(text.contains(QLatin1String("Kuznetsov Pavel"))) << n;
        EXPECT_TRUE(text.contains(QLatin1String(c.expected))) << n << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("Measured by TAVRIN"))) << n;
    }
}

// Inserts two schemes for the patient, in January and March. The scheme report must show both
// periods with their dates as day.month.year, and the later one first.
TEST_F(ReportTool, SchemeReportListsThePeriodsLatestFirst)
{
    const SchemeOrigin origin{QStringLiteral("A0042"), 0};
    const QDateTime first(QDate(2026, 1, 10), QTime(9, 0));
    const QDateTime second(QDate(2026, 3, 20), QTime(9, 0));
    ASSERT_TRUE(insert_scheme(*db, origin, patient, QStringLiteral("Dr Orlov"), QStringLiteral("amlodipine 5 mg"), first,
                              first, false, false, first));
    ASSERT_TRUE(insert_scheme(*db, origin, patient, QStringLiteral("Dr Orlov"),
                              QStringLiteral("bisoprolol 2.5 mg in the morning, lisinopril 10 mg in the evening, "
                                             "salt below five grams a day"),
                              second, second, false, false, second));
    const QString out = folder.filePath(QStringLiteral("schemes.pdf"));
    const ToolRun r = report({QStringLiteral("--patient"), patient, QStringLiteral("--kind"), QStringLiteral("scheme"),
                              QStringLiteral("--out"), out, QStringLiteral("--language"), QStringLiteral("en")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = pdf_text(out);
    for (const char* expected : {"Kuznetsov Pavel", "Treatment schemes", "total: 2", "Medical appointments",
                                 "Scheme set by", "10.01.2026", "20.03.2026", "amlodipine 5 mg"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << '\n' << text.toStdString();
    // The latest period comes first; its long text is broken where the form breaks it.
    EXPECT_LT(text.indexOf(QLatin1String("20.03.2026")), text.indexOf(QLatin1String("10.01.2026")));
    // With "in the evening" present and "10 mg in the" absent, the line must break between "10"
    // and "in the evening", never inside that phrase.
    EXPECT_TRUE(text.contains(QLatin1String("in the evening"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("10 mg in the"))) << text.toStdString();
}

// Asking for Russian must drop the English heading and show the Russian headings, rate label,
// footer and conclusion title.
TEST_F(ReportTool, FollowsTheLanguageAsked)
{
    const QString out = folder.filePath(QStringLiteral("ru.pdf"));
    const ToolRun r = report({QStringLiteral("--patient"), patient, QStringLiteral("--out"), out,
                          QStringLiteral("--language"), QStringLiteral("ru")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = pdf_text(out);
    EXPECT_FALSE(text.contains(QLatin1String("Examination results")));
    for (const char* expected : {"Результаты исследования", "Частота сердечных сокращений", "Измерено системой TAVRIN",
                                 "Медицинское заключение"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// Each bad request must exit with code 2, name its reason on standard error and leave no PDF. A
// bare --selection counts as an empty selection.
TEST_F(ReportTool, MissingPatientOrMeasurementExitsTwo)
{
    const QString out = folder.filePath(QStringLiteral("none.pdf"));
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--patient"), QStringLiteral("no-such-patient")}, "no patient"},
        {{QStringLiteral("--patient"), patient, QStringLiteral("--measurement"), QStringLiteral("no-such-id")},
         "no measurement"},
        {{QStringLiteral("--patient"), patient, QStringLiteral("--kind"), QStringLiteral("weekly")}, "unknown kind"},
        {{QStringLiteral("--patient"), patient, QStringLiteral("--kind"), QStringLiteral("averaged"),
          QStringLiteral("--selection")},
         "selection is empty"},
    };
    for (const auto& c : cases) {
        // The same output path is appended to every case, so a file left by any case fails the
        // check that follows.
        const ToolRun r = report(c.args + QStringList{QStringLiteral("--out"), out});
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << c.message;
    }
}

}
