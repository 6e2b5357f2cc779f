// check_database on an up-to-date database holding 100,000 measurements with signal blobs of
// about 6,000 samples each (mdata 3 bytes per sample, adc as the hex text of the samples).
// Nothing must rebuild a large table when nothing changes: the goal is well under 2 s.
//
// The server and its data live in build/bench/db-data and are reused by later runs.
// TAVRIN_BENCH_ROWS sets another number of measurements (the data is refilled).
#include "core/optiondata.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"
#include "db/tdbform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include "../common/benchserver.h"
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace {

using namespace tv;

// The signal length of every measurement; the fill also writes kSamples - 1, that is 5999, into
// dcnt.
constexpr int kSamples = 6000;
// Measurement seq belongs to patient seq MOD kPatients and gets measno 1 + seq DIV kPatients, so
// with 100,000 rows each of the 2,000 patients holds 50 measurements; for example, seq 4001
// becomes patient p1, measno 3.
constexpr int kPatients = 2000;

int wanted_rows()
{
    const int n = qEnvironmentVariableIntValue("TAVRIN_BENCH_ROWS");
    return n > 0 ? n : 100000;
}

// Packs each sample into 3 bytes: the low 8 bits of the oscillation, then its bits 8-11 in the low
// nibble with pressure bits 0-3 in the high nibble, then pressure bits 4-11. At i = 0, osc 2048
// (0x800) and pressure 10 give 0x00, 0xA8, 0x00. Pressure climbs one step per 30 samples up to 209
// at i = 5999, and the pulse envelope peaks at sample 3000.
QByteArray mdata_blob()
{
    QByteArray b;
    b.reserve(kSamples * 3);
    for (int i = 0; i < kSamples; ++i) {
        const int pressure = 10 + i / 30;
        const int osc = static_cast<int>(2048 + 800 * std::sin(i * 0.08) * std::exp(-std::pow((i - 3000) / 1500.0, 2)));
        b.append(static_cast<char>(osc & 0xFF));
        b.append(static_cast<char>(((osc >> 8) & 0x0F) | ((pressure & 0x0F) << 4)));
        b.append(static_cast<char>((pressure >> 4) & 0xFF));
    }
    return b;
}

QByteArray adc_text()
{
    // Ratio 2: 8 digits for the first sample, then 4 digits of each 16-bit difference.
    QByteArray t = "00012345";
    // Each difference (i * 37) & 0xFFFF is written as 4 uppercase hex digits, so i = 1 gives
    // "0025" and the text is 8 + 4 * 5999 = 24,004 bytes long.
    for (int i = 1; i < kSamples; ++i)
        t += QByteArray::number((i * 37) & 0xFFFF, 16).rightJustified(4, '0').toUpper();
    return t;
}

// Members are destroyed in reverse order, so the connection in db goes before the server it talks
// to.
struct BenchDatabase {
    std::unique_ptr<PrivateServer> server;
    TOptionData options;
    std::unique_ptr<Tdbform> db;
    QString error;

    bool open(const QString& engine)
    {
        // The database is named after the engine, for example "bench_innodb", so the two engines
        // keep separate data in the same folder.
        db = bench::open_bench_database(QStringLiteral(TAVRIN_BENCH_DATA), QStringLiteral("bench_") + engine.toLower(),
                                        engine, server, options, error);
        return db && fill();
    }

    bool fill()
    {
        const int rows = wanted_rows();
        if (!db->ensure_connected(false))
            return false;
        if (db->run_sql(QStringLiteral("SELECT COUNT(*) FROM `") + options.Dbname_l + QStringLiteral("`.admeas"), true)) {
            QSqlQuery& q = db->query(WorkQuery::temp);
            // Data is reused only when admeas holds exactly the wanted count; its check_database
            // call brings the schema up to date before any timed run.
            if (q.next() && q.value(0).toInt() == rows) {
                db->check_database();
                return true;
            }
        }
        QTextStream(stderr) << "filling " << options.Dbname_l << " with " << rows << " measurements...\n";
        QElapsedTimer t;
        t.start();
        // A count that differs or fails means a full refill: drop, reconnect on create, and the
        // check must report 0 before rows are inserted.
        std::ignore = db->run_sql(QStringLiteral("DROP DATABASE IF EXISTS `") + options.Dbname_l + QLatin1Char('`'));
        db->disconnect();
        db->create_database(options.Dbname_l);
        if (db->check_database() != 0)
            return false;
        // The one-row seed table lets every INSERT ... SELECT join the same blobs on the server
        // instead of sending them again for each chunk.
        std::ignore = db->run_sql(QStringLiteral("CREATE TABLE seed (mdata BLOB, adc BLOB)"));
        std::ignore = db->run_sql(QStringLiteral("INSERT INTO seed VALUES (?, ?)"), false, {mdata_blob(), adc_text()});
        std::ignore = db->run_sql(QStringLiteral("INSERT INTO adpatient (id, namp, b_date, weight, height, sex, num_m) "
                                    "SELECT CONCAT('p', seq), CONCAT('Patient ', seq), '1960-01-01', 80, 175, 'M', 50 "
                                    "FROM seq_0_to_%1")
                         .arg(kPatients - 1));
        // 100,000 rows take 20 statements, each drawing a range from the server's seq_from_to
        // sequence table.
        const int chunk = 5000;
        for (int from = 0; from < rows; from += chunk) {
            // to is inclusive: with 12,000 rows the last chunk runs from 10000 to 11999.
            const int to = std::min(rows, from + chunk) - 1;
            if (!db->run_sql(QStringLiteral(
                                 "INSERT INTO admeas (id_m, id, measno, d_m, time, p_d, p_m, p_sy, m_p, uo, mo, "
                                 "mdata, adc, dcnt, ratio, kp, serial) "
                                 "SELECT CONCAT('m', seq), CONCAT('p', seq MOD %3), 1 + seq DIV %3, "
                                 "'2015-01-01' + INTERVAL (seq MOD 3000) DAY, '10:00', 80, 95, 130, 70, 65.5, 4.8, "
                                 "s.mdata, s.adc, %4, 2, 1.0, '111111' FROM seq_%1_to_%2 JOIN seed s")
                                 .arg(from)
                                 .arg(to)
                                 .arg(kPatients)
                                 .arg(kSamples - 1)))
                return false;
        }
        std::ignore = db->run_sql(QStringLiteral("DROP TABLE seed"));
        QTextStream(stderr) << "filled in " << t.elapsed() / 1000 << " s\n";
        return db->check_database() == 0;
    }
};

// Closed before the application object goes away (the SQL drivers need it).
std::map<QString, std::unique_ptr<BenchDatabase>> dbs;

// Each engine is opened once and kept; a failed open keeps its slot too, so later calls do not
// retry and run_check skips.
BenchDatabase& bench_db(const QString& engine)
{
    auto& slot = dbs[engine];
    if (!slot) {
        slot = std::make_unique<BenchDatabase>();
        if (!slot->open(engine))
            QTextStream(stderr) << "bench database: " << slot->error << '\n';
    }
    return *slot;
}

void run_check(benchmark::State& state, const QString& engine)
{
    BenchDatabase& b = bench_db(engine);
    if (!b.db || !b.db->isOpen()) {
        state.SkipWithError("no database server");
        return;
    }
    // The trace is cleared each iteration, so the statements counter reports what one check
    // issued, not the sum of all five.
    QStringList trace;
    for (auto _ : state) {
        trace.clear();
        // Tracing is switched on only around check_database, so the fill and the count are not
        // recorded.
        b.db->set_trace(&trace);
        if (b.db->check_database() != 0)
            state.SkipWithError("check_database failed");
        b.db->set_trace(nullptr);
    }
    state.counters["statements"] = trace.size();
    state.counters["rows"] = wanted_rows();
}

void BM_CheckDatabaseInnoDB(benchmark::State& state)
{
    run_check(state, QStringLiteral("InnoDB"));
}

void BM_CheckDatabaseMyISAM(benchmark::State& state)
{
    run_check(state, QStringLiteral("MyISAM"));
}

BENCHMARK(BM_CheckDatabaseInnoDB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CheckDatabaseMyISAM)->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dbs.clear();
    return 0;
}
