// The main window on 100,000 patients: opening it until its first screen of rows is painted
// (goal: under 1 s), the event loop turning while the list's keys are read right after
// (no gap over 100 ms) and one keystroke of the name search positioning the list (goal:
// under 100 ms). TAVRIN_BENCH_PATIENTS sets another number of patients (the data is refilled).
// The server and its data live in build/bench/mainwindow-data and are reused by later runs.
#include "core/optiondata.h"
#include "db/patientkeyreader.h"
#include "db/patientlistquery.h"
#include "db/privateserver.h"
#include "db/tbmarks.h"
#include "db/tdbform.h"
#include "screens/workstationsession.h"
#include "ui/mainwindow.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>
#include <benchmark/benchmark.h>
#include "../common/benchserver.h"
#include <algorithm>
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
        db = bench::open_bench_database(QStringLiteral(TAVRIN_BENCH_DATA), QStringLiteral("mainwindow"),
                                        QStringLiteral("InnoDB"), server, options, error);
        return db && fill();
    }

    int patients() { return bench::count_rows(*db, QStringLiteral("adpatient")); }

    // Names spread over the alphabet (Latin and Cyrillic), a few patients in each of the
    // groups the list order puts first.
    bool fill()
    {
        const int n = wanted_patients();
        if (patients() == n)
            return true;
        std::ignore = db->run_sql(QStringLiteral("DELETE FROM `adpatient`"));
        const bool failed = !db->run_sql(QStringLiteral(
            "INSERT INTO `adpatient` (id, namp, ncart, b_date, weight, height, sex, num_m, d_m, time, control, cdate, cdays, "
            "unread_mess) "
            "SELECT CONCAT('p', seq), CONCAT(ELT(1 + seq % 24, 'Abramov', 'Borisov', 'Chernov', 'Davydov', 'Egorov', "
            "'Fedorov', 'Gusev', 'Hansson', 'Ivanov', 'Jakobsen', 'Kovac', 'Lebedev', 'Morozov', 'Novak', 'Orlov', "
            "'Petrov', 'Quist', 'Romanov', 'Sokolov', 'Titov', 'Ulyanov', 'Волков', 'Зайцев', 'Смирнов'), ' ', "
            "CHAR(65 + seq % 26), '. ', seq), CONCAT('N', seq), DATE_SUB('2020-01-01', INTERVAL seq % 30000 DAY), "
            "50 + seq % 60, 150 + seq % 40, IF(seq % 2, 'М', 'Ж'), seq % 7, DATE_SUB('2024-06-01', INTERVAL seq % 900 DAY), "
            "'10:15', IF(seq % 997 = 0, 1, 0), IF(seq % 991 = 0, '2024-01-01 00:00:00', '0000-00-00 00:00:00'), "
            "IF(seq % 991 = 0, 7, 0), IF(seq % 983 = 0, 1, 0) FROM seq_1_to_") + QString::number(n));
        if (failed) {
            error = QStringLiteral("fill failed: ") + db->error_log().path();
            return false;
        }
        return patients() == n;
    }
};

BenchDatabase* g_db = nullptr;

// Instrumented run: how long the server takes for the key list and the first page.
void explain(Tdbform& db)
{
    TFilterLists filters;
    Selections selections;
    PatientListQuery query(db.options(), filters, selections);
    // The forms the list model reads, with its tie-breaking column.
    const ListStatement list = query.build().list.tiedBy(QStringLiteral("p.id"));
    const BoundSql keys = list.keyReading(QString::fromLatin1(PatientKeyReader::kKeyColumns));
    for (const auto& [what, st] :
         {std::pair{"keys", keys}, std::pair{"count", list.counting()}, std::pair{"first page", list.page(0, 100)}}) {
        QElapsedTimer t;
        t.start();
        const bool failed = !db.run_sql(st.sql, true, st.values);
        int rows = 0;
        while (!failed && db.query(WorkQuery::temp).next())
            ++rows;
        QTextStream(stdout) << what << ": " << rows << " rows in " << t.elapsed() << " ms\n";
    }
}

// Opening: the window attaches (counts the list; its keys are read in the background),
// shows and paints its first screen.
void BM_OpenAndPaintFirstScreen(benchmark::State& state)
{
    for (auto _ : state) {
        WorkstationSession session;
        auto w = std::make_unique<MainWindow>(session);
        w->attach(*g_db->db, g_db->options, nullptr, QStringLiteral("A0001"));
        w->resize(1000, 680);
        w->show();
        const QImage first = w->grab().toImage(); // paints the grid: the first page is read
        benchmark::DoNotOptimize(first);
        if (w->model()->rowCount() != wanted_patients())
            state.SkipWithError("list incomplete");
        state.counters["pages"] = w->model()->pagesRead();
        // Closing waits for the key read still under way: not part of the opening.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndPaintFirstScreen)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What the user feels right after opening: the keys of the whole list are read in the
// background while a name is typed at once. Time: from the first paint until the keys are
// in. Counters: the longest stretch the event loop did not turn (largest gap between the
// ticks of a 10-ms timer, goal under 100 ms) and the time until the name typed at once is
// found (the cursor on its row).
void BM_KeyListAfterFirstScreen(benchmark::State& state)
{
    double worstGap = 0;
    double foundTotal = 0;
    for (auto _ : state) {
        WorkstationSession session;
        MainWindow w(session);
        w.attach(*g_db->db, g_db->options, nullptr, QStringLiteral("A0001"));
        w.resize(1000, 680);
        w.show();
        const QImage first = w.grab().toImage();
        benchmark::DoNotOptimize(first);

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        tick.start(10);
        QLineEdit* box = w.nameSearch();
        for (const QChar c : QStringLiteral("Зайцев"))  {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &key);
        }
        PatientListModel& model = *w.model();
        while (!model.keysLoaded() || w.cursorPending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 now = clock.elapsed();
        const qint64 found = now;
        gap = std::max(gap, now - last);
        state.SetIterationTime(static_cast<double>(now) / 1000.0);
        worstGap = std::max(worstGap, static_cast<double>(gap));
        foundTotal += static_cast<double>(found);
        if (!model.nameAt(w.grid()->currentRow()).startsWith(QStringLiteral("Зайцев")))
            state.SkipWithError("the typed name was not found");
    }
    state.counters["max_gap_ms"] = worstGap;
    state.counters["found_ms"] = benchmark::Counter(foundTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyListAfterFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

// One keystroke in "by Name": the list is positioned on the first match and the grid
// repainted there (which reads the page of that row).
void BM_NameSearchKeystroke(benchmark::State& state)
{
    WorkstationSession session;
    MainWindow w(session);
    w.attach(*g_db->db, g_db->options, nullptr, QStringLiteral("A0001"));
    w.resize(1000, 680);
    w.show();
    w.model()->waitForKeys();
    const QStringList words{QStringLiteral("Smirnov"), QStringLiteral("Ulyanov"), QStringLiteral("Зайцев"),
                            QStringLiteral("Borisov"), QStringLiteral("Quist")};
    int word = 0;
    int at = 0;
    for (auto _ : state) {
        const QString& w0 = words[word];
        QLineEdit* box = w.nameSearch();
        if (at == 0) {
            state.PauseTiming();
            box->clear();
            state.ResumeTiming();
        }
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, w0.mid(at, 1));
        QApplication::sendEvent(box, &key);
        const QImage screen = w.grid()->viewport()->grab().toImage();
        benchmark::DoNotOptimize(screen);
        if (++at == w0.size()) {
            at = 0;
            word = (word + 1) % static_cast<int>(words.size());
        }
    }
    state.counters["row"] = w.grid()->currentRow();
}
BENCHMARK(BM_NameSearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchDatabase bench;
    if (!bench.open()) {
        QTextStream(stderr) << "no benchmark database: " << bench.error << '\n';
        return 1;
    }
    g_db = &bench;
    if (qEnvironmentVariableIsSet("TAVRIN_BENCH_EXPLAIN"))
        explain(*bench.db);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db = nullptr;
    return 0;
}
