// The patient list on 100,000 patients and 300,000 measurements: the default statement must
// deliver its first 100 rows in under 300 ms, a one-row measurement filter in under 1 s.
//
// The server and its data live in build/bench/patientlist-data and are reused by later runs.
// TAVRIN_BENCH_PATIENTS sets another number of patients (three measurements each; the data
// is refilled). TAVRIN_BENCH_ENGINE=MyISAM measures the older table layout (a database of
// its own). The server's plans (EXPLAIN) are printed before the timings.
#include "core/optiondata.h"
#include "db/patientlistquery.h"
#include "db/privateserver.h"
#include "db/tdbform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include "../common/benchserver.h"
#include <memory>
#include <tuple>

namespace {

using namespace tv;

using bench::wanted_patients;

struct BenchDatabase {
    std::unique_ptr<PrivateServer> server;
    TOptionData options;
    std::unique_ptr<Tdbform> db;
    QString error;

    bool open()
    {
        const QString engine = qEnvironmentVariable("TAVRIN_BENCH_ENGINE");
        db = bench::open_bench_database(
            QStringLiteral(TAVRIN_BENCH_DATA),
            QStringLiteral("patientlist") + (engine.isEmpty() ? QString() : QLatin1Char('_') + engine.toLower()),
            engine.isEmpty() ? QStringLiteral("InnoDB") : engine, server, options, error);
        return db && fill();
    }

    int count(const QString& table) { return bench::count_rows(*db, table); }

    // Patients with names, birth dates and divisions spread out, a few with the flags the
    // order puts first; three measurements per patient over a year.
    bool fill()
    {
        const int patients = wanted_patients();
        if (count(QStringLiteral("adpatient")) == patients && count(QStringLiteral("admeas")) == patients * 3)
            return true;
        QElapsedTimer t;
        t.start();
        std::ignore = db->run_sql(QStringLiteral("TRUNCATE TABLE `adpatient`"));
        std::ignore = db->run_sql(QStringLiteral("TRUNCATE TABLE `admeas`"));
        const QString seq = QStringLiteral("seq_1_to_%1");
        bool failed = !db->run_sql(
            QStringLiteral(
                "INSERT INTO `adpatient` (id, namp, ncart, b_date, weight, height, sex, divfld, num_m, d_m, time, "
                "control, cdate, cdays, unread_mess) SELECT CONCAT('P', seq), CONCAT(ELT(1 + seq % 8, 'Ivanov', "
                "'Petrov', 'Sidorov', 'Smith', 'Novak', 'Larsson', 'Kuznetsov', 'Horvath'), ' ', seq), "
                "CONCAT('D', seq), '1930-01-01' + INTERVAL (seq * 7919) % 30000 DAY, 50 + seq % 60, 150 + seq % 50, "
                "IF(seq % 2, 'M', 'W'), CONCAT('Div ', seq % 40), 3, '2024-12-01', '10:00', IF(seq % 997 = 0, 1, 0), "
                "IF(seq % 13 = 0, '2024-01-01', '0000-00-00'), seq % 3, IF(seq % 101 = 0, 2, 0) FROM ")
            + seq.arg(patients));
        failed = failed
            || !db->run_sql(
                QStringLiteral("INSERT INTO `admeas` (id_m, id, measno, d_m, time, p_d, p_m, p_si, p_sy, m_p, maxk, mink, "
                               "mo) SELECT CONCAT('M', seq), CONCAT('P', 1 + seq % ")
                + QString::number(patients)
                + QStringLiteral("), 1, '2024-01-01' + INTERVAL seq % 365 DAY, CONCAT(LPAD(seq % 24, 2, '0'), ':', "
                                 "LPAD(seq % 60, 2, '0')), 80, 95, 120, 125, 60 + seq % 40, 100 + seq % 90, "
                                 "60 + seq % 40, 4.5 FROM ")
                + seq.arg(patients * 3));
        std::ignore = db->run_sql(QStringLiteral("ANALYZE TABLE `adpatient`, `admeas`"));
        QTextStream(stderr) << "filled " << patients << " patients and " << patients * 3 << " measurements in "
                            << t.elapsed() << " ms\n";
        return !failed;
    }

    void explain(const QString& title, const BoundSql& st)
    {
        QTextStream err(stderr);
        err << "EXPLAIN " << title << ":\n";
        if (!db->run_sql(QStringLiteral("EXPLAIN ") + st.sql, true, st.values)) {
            err << "  (failed)\n";
            return;
        }
        QSqlQuery& q = db->query(WorkQuery::temp);
        const QSqlRecord r = q.record();
        while (q.next()) {
            err << " ";
            for (const char* col : {"id", "select_type", "table", "type", "possible_keys", "key", "rows", "Extra"})
                err << ' ' << col << '=' << q.value(r.indexOf(QString::fromLatin1(col))).toString();
            err << '\n';
        }
    }
};

BenchDatabase* g_db = nullptr;

// The first 100 rows of the list, opened whole (`paged` false) or as its first page.
void first_rows(benchmark::State& state, const TFilterLists& filters, bool paged)
{
    TFilterLists f = filters;
    Selections sel;
    PatientListQuery list(g_db->options, f, sel);
    list.setAwpCode(QStringLiteral("A0001"));
    qint64 rows = 0;
    for (auto _ : state) {
        if (!(paged ? list.openPage(*g_db->db, 0, 100) : list.open(*g_db->db))) {
            state.SkipWithError("the patient list statement failed");
            return;
        }
        QSqlQuery* q = list.rows();
        int n = 0;
        while (n < 100 && q->next()) {
            benchmark::DoNotOptimize(q->value(0));
            ++n;
        }
        rows += n;
        list.close();
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
}

// One measurement row: SBP more than the benchmark's argument (185 matches about 4 % of
// the measurements, 140 about half), or the age at the measurement more than 60.
TFilterLists one_row_filter(int field, int value)
{
    TFilterLists f;
    f.measurements = {TXFilter{0, field, 0, QString::number(value)}};
    return f;
}

void BM_DefaultPatientList(benchmark::State& state)
{
    first_rows(state, TFilterLists{}, false);
}

void BM_DefaultPatientListFirstPage(benchmark::State& state)
{
    first_rows(state, TFilterLists{}, true);
}

void BM_OneRowMeasurementFilter(benchmark::State& state)
{
    first_rows(state, one_row_filter(0, int(state.range(0))), false);
}

void BM_OneRowMeasurementFilterFirstPage(benchmark::State& state)
{
    first_rows(state, one_row_filter(0, int(state.range(0))), true);
}

void BM_AgeFilterFirstPage(benchmark::State& state)
{
    first_rows(state, one_row_filter(kAgeField, int(state.range(0))), true);
}

// For comparison: the grouped join the list used before (every patient joined to its
// measurements, GROUP BY a.id), first page.
void BM_GroupedJoinFirstPage(benchmark::State& state)
{
    const TFilterLists f = one_row_filter(0, int(state.range(0)));
    BoundSql st;
    st.text(QStringLiteral("SELECT *, count(id_m) as mcnt FROM adpatient as p, admeas as a WHERE p.id>'' and a.id=p.id "));
    st += build_measurement_filter_text(f.measurements);
    st.text(QStringLiteral(" GROUP BY a.id ") + build_patient_list_order(QDate::currentDate()) + QStringLiteral(" LIMIT 0, 100"));
    qint64 rows = 0;
    for (auto _ : state) {
        if (!g_db->db->run_sql(st.sql, true, st.values)) {
            state.SkipWithError("the grouped join failed");
            return;
        }
        QSqlQuery& q = g_db->db->query(WorkQuery::temp);
        while (q.next())
            ++rows;
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
}

// Wall time: the work is the server's, the client's CPU time says nothing.
BENCHMARK(BM_DefaultPatientList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DefaultPatientListFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneRowMeasurementFilter)->Arg(185)->Arg(140)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneRowMeasurementFilterFirstPage)->Arg(185)->Arg(140)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AgeFilterFirstPage)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GroupedJoinFirstPage)->Arg(185)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchDatabase bench;
    if (!bench.open()) {
        QTextStream(stderr) << "no benchmark database: " << bench.error << '\n';
        return 1;
    }
    g_db = &bench;
    {
        const QDate today = QDate::currentDate();
        bench.explain(QStringLiteral("default list"),
                      build_patient_list_statement(bench.options, QStringLiteral("A0001"), TFilterLists{}, today).list.ordered());
        bench.explain(QStringLiteral("one-row measurement filter (SBP > 185)"),
                      build_patient_list_statement(bench.options, QStringLiteral("A0001"), one_row_filter(0, 185), today)
                          .list.ordered());
        bench.explain(QStringLiteral("age filter (age > 60)"),
                      build_patient_list_statement(bench.options, QStringLiteral("A0001"),
                                                   one_row_filter(kAgeField, 60), today)
                          .list.ordered());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db = nullptr;
    return 0;
}
