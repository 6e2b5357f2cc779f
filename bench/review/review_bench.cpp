// The review window's logic on a patient with 1,000 stored measurements: opening shows the
// last one (goal: under 300 ms), moving to the next one decodes, analyses, computes the
// indices and judges it (goal: under 30 ms; the drawing is the widget's), and recompute-all
// rewrites all of them (goal: under 10 s).
//
// Three recorded signals are stored as a live measurement is stored and copied to 1,000
// rows over three years. The server and its data live in build/bench/review-data and are
// reused by later runs.
#include "../common/benchserver.h"
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/signalcodec.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include <memory>
#include <tuple>

namespace {

using namespace tv;

// The row count fill produces and BM_OpenPatientShowsTheLast checks logic.count() against; a
// stored patient with any other count makes fill rebuild everything.
constexpr int kMeasurements = 1000;
// fill looks the patient up by this name to decide whether the earlier run's data can be reused.
const QString kPatientName = QStringLiteral("Review Bench");

// Kept alive by main for the whole run and reached through g_db; every ReviewLogic a benchmark
// builds reads the patient from this session.
struct BenchDatabase {
    std::unique_ptr<PrivateServer> server;
    TOptionData options;
    std::unique_ptr<Tdbform> db;
    WorkstationSession session;
    QString error;

    // Returns false with error set when the connection fails; the factory files go into the
    // program folder before fill runs.
    bool open()
    {
        db = bench::open_bench_database(QStringLiteral(TAVRIN_BENCH_DATA), QStringLiteral("review"),
                                        QStringLiteral("InnoDB"), server, options, error);
        if (!db)
            return false;
        install_factory_files(options.programFolder);
        return fill();
    }

    // Returns the first column of the first row, or a null QVariant when the statement fails or
    // finds nothing; fill's toString() and toInt() then read that as empty or 0, which means "not
    // there".
    QVariant value(const QString& sql, const QVariantList& values = {})
    {
        if (!db->run_sql(sql, true, values))
            return {};
        QSqlQuery& q = db->query(WorkQuery::temp);
        return q.next() ? q.value(0) : QVariant();
    }

    bool loadPatient(const QString& id)
    {
        return load_patient_by_id(session.patient, id, *db, session.patientValues, QDate::currentDate());
    }

    bool fill()
    {
        // Reuse needs both the patient and exactly kMeasurements rows for that patient; otherwise
        // both tables are emptied, other patients included.
        const QString id = value(QStringLiteral("SELECT id FROM adpatient WHERE namp=?"), {kPatientName}).toString();
        if (!id.isEmpty()
            && value(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id=?"), {id}).toInt() == kMeasurements)
            return loadPatient(id);
        QElapsedTimer t;
        t.start();
        std::ignore = db->run_sql(QStringLiteral("TRUNCATE TABLE `adpatient`"));
        std::ignore = db->run_sql(QStringLiteral("TRUNCATE TABLE `admeas`"));
        TPatient p;
        p.namp = kPatientName;
        p.b_date = QDate(1962, 4, 9);
        p.sex = QStringLiteral("M");
        p.weight = 84;
        p.height = 181;
        // loadPatient reads the new patient back into the session, whose patient and rounding
        // steps the store context below takes.
        if (!insert_patient(*db, p) || !loadPatient(p.id)) {
            error = QStringLiteral("the patient cannot be stored");
            return false;
        }
        int n = 0;
        for (const char* file : {"devsim-classic-normal.sga", "devsim-hypertensive.sga", "synthetic-adult.sga"}) {
            QFile f(QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(file));
            if (!f.open(QIODevice::ReadOnly)) {
                error = f.fileName() + QStringLiteral(": cannot be read");
                return false;
            }
            const QByteArray bytes = f.readAll();
            TParm parm;
            parm.store_dt = true;
            // The three fixtures are stored one day apart, from 2023-01-01 to 2023-01-03.
            parm.d_m = day_number(QDate(2023, 1, 1).addDays(n++));
            parm.time = QStringLiteral("09:00");
            parm.ratio = QStringLiteral("1");
            NewMeasurementContext nc;
            nc.patient = &session.patient;
            nc.steps = session.patientValues.roundingSteps;
            nc.dataFolder = options.programFolder;
            // Analyses with today's date and the session patient; only the changes written into m
            // remain, and the local analysis result is thrown away.
            nc.analyse = [this](TParm& m) {
                OscillogramAnalysis analysis;
                analyse_for_patient(m, session.patient, QDate::currentDate(), options, analysis);
            };
            if (!store_new_measurement(*db, parm, read_sga(std::string_view(bytes.constData(), bytes.size())), nc)
                     .stored) {
                error = QStringLiteral("a measurement cannot be stored");
                return false;
            }
        }
        // Copies of the three rows, one a day, until there are 1,000.
        bool ok = db->run_sql(QStringLiteral("CREATE TEMPORARY TABLE bench_rows SELECT * FROM admeas WHERE id=?"),
                              false, {p.id});
        // If the stored rows are numbered 1 to 3, round k holds numbers 3k+1 to 3k+3; the last
        // round, k = 333, has 1000 to 1002, and the measno filter lets only 1000 through, so the
        // total comes out at exactly 1,000.
        for (int k = 1; ok && n < kMeasurements; ++k) {
            ok = db->run_sql(QStringLiteral("UPDATE bench_rows SET id_m=CONCAT('B', ?, '-', measno), "
                                            "d_m = d_m + INTERVAL 3 DAY, measno = measno + 3"),
                             false, {k})
                && db->run_sql(QStringLiteral("INSERT INTO admeas SELECT * FROM bench_rows WHERE measno <= ?"), false,
                               {kMeasurements});
            n += 3;
        }
        // Dropped even when a copy failed; the result was already kept in ok.
        std::ignore = db->run_sql(QStringLiteral("DROP TEMPORARY TABLE bench_rows"));
        // The copies went in by raw SQL, so numbering and patient counts are brought up to date
        // here, and the session reloads the patient afterwards; the chain stops at the first
        // failure.
        ok = ok && renumber_measurements(*db, p.id) && recount_patients(*db) && loadPatient(p.id);
        QTextStream(stderr) << "filled " << value(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt()
                            << " measurements in " << t.elapsed() << " ms\n";
        if (!ok)
            error = QStringLiteral("the copies cannot be stored");
        return ok;
    }
};

BenchDatabase* g_db = nullptr;

// A fresh ReviewLogic in every iteration times the whole opening; the run stops unless it lists
// all 1,000 rows with result code 0.
void BM_OpenPatientShowsTheLast(benchmark::State& state)
{
    for (auto _ : state) {
        ReviewLogic logic(*g_db->db, g_db->options, g_db->session);
        if (!logic.openPatient() || logic.count() != kMeasurements || logic.resultCode() != 0) {
            state.SkipWithError("the list did not open on an analysed last measurement");
            return;
        }
        benchmark::DoNotOptimize(logic.view().bpGrade);
    }
}

// The list is opened and moved to the first row once, outside the timing; at the end of the list
// next() fails and the loop goes back to the first row, so any number of iterations works.
void BM_NextMeasurement(benchmark::State& state)
{
    ReviewLogic logic(*g_db->db, g_db->options, g_db->session);
    if (!logic.openPatient()) {
        state.SkipWithError("the list did not open");
        return;
    }
    logic.first();
    int failed = 0;
    for (auto _ : state) {
        if (!logic.next())
            logic.first();
        // A nonzero result code does not stop the run; it is counted in the "failed" counter.
        failed += logic.resultCode() != 0;
        benchmark::DoNotOptimize(logic.view().bpGrade);
    }
    state.counters["failed"] = failed;
}

// The counter reports the rows with outcome recomputed from the last iteration only, because the
// count is reset at the start of each one.
void BM_RecomputeAll(benchmark::State& state)
{
    ReviewLogic logic(*g_db->db, g_db->options, g_db->session);
    if (!logic.openPatient()) {
        state.SkipWithError("the list did not open");
        return;
    }
    int recomputed = 0;
    for (auto _ : state) {
        recomputed = 0;
        for (const RecomputedRow& r : logic.recomputeAll())
            recomputed += r.outcome == RecomputedRow::Outcome::recomputed;
    }
    state.counters["recomputed"] = recomputed;
}

// Wall time: much of the work is the server's.
BENCHMARK(BM_OpenPatientShowsTheLast)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_NextMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// A fixed two iterations, since each one rewrites all 1,000 rows.
BENCHMARK(BM_RecomputeAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchDatabase bench;
    if (!bench.open()) {
        QTextStream(stderr) << "no benchmark database: " << bench.error << '\n';
        return 1;
    }
    // g_db is set only after the database opened, and cleared after the run, before bench goes out
    // of scope.
    g_db = &bench;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db = nullptr;
    return 0;
}
