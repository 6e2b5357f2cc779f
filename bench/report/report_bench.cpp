// The examination protocol's speed. Goals: the single protocol from the "Protocol" button to
// its painted pages under 300 ms; a dynamic protocol of 12 measurements against a base, to
// PDF, under 1 s. The measurements are recorded signals analysed here, as the review window
// analyses them; the pages are painted into a PDF in memory (the preview paints the same
// pages into its printer).
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/signalcodec.h"
#include "report/protocoljob.h"
#include "screens/baseselectionlogic.h"
#include "screens/reviewlogic.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace tv;

// One test measurement: the stored record, the copy that was analysed, and the analysis result the
// protocol builders take with them.
struct Analysed {
    TParm record;
    TParm signal;
    OscillogramAnalysis analysis;
};

// Built once and shared by both benchmarks; the temporary folder, filled with the factory files,
// serves as the program folder for the whole run.
struct Setup {
    QTemporaryDir folder;
    TOptionData options;
    TPatient patient;
    std::vector<Analysed> measurements;

    Setup()
    {
        options.programFolder = folder.path() + QLatin1Char('/');
        install_factory_files(folder.path());
        patient.id = QStringLiteral("bench");
        patient.namp = QStringLiteral("Bench Patient");
        patient.sex = QStringLiteral("M");
        patient.b_date = QDate(1962, 4, 9);
        patient.weight = 84;
        patient.height = 181;
        // 13 measurements cycle through the three fixtures (i % 3 gives 0, 1, 2, 0, …): one base
        // and 12 to compare against it. A fixture that cannot be opened is skipped, so the list
        // can come out shorter.
        const char* files[] = {"devsim-classic-normal.sga", "devsim-hypertensive.sga", "synthetic-adult.sga"};
        for (int i = 0; i < 13; ++i) {
            QFile f(QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(files[i % 3]));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            Analysed a;
            // One measurement a week from 2026-01-01; i = 12 falls on 2026-03-26.
            a.record.d_m = day_number(QDate(2026, 1, 1).addDays(7 * i));
            a.record.time = QStringLiteral("09:00");
            a.record.id_m = QStringLiteral("m%1").arg(i);
            // Packed and decoded as the storage does it.
            const MdataSignal decoded =
                decode_mdata(pack_mdata(read_sga(std::string_view(bytes.constData(), bytes.size()))));
            const int n = static_cast<int>(decoded.osc.size());
            a.record.osc_series.Create(n);
            a.record.press_series.Create(n);
            std::copy(decoded.osc.begin(), decoded.osc.end(), a.record.osc_series.Data.begin());
            std::copy(decoded.press.begin(), decoded.press.end(), a.record.press_series.Data.begin());
            // The analysis runs on a copy, and the record then takes the analysed copy, so record
            // and signal carry the same analysed values.
            a.signal = a.record;
            // A fixed analysis date makes the patient's age, 64 for a 1962-04-09 birth date, the
            // same on every run.
            analyse_for_patient(a.signal, patient, QDate(2026, 12, 13), options, a.analysis);
            a.record = a.signal;
            measurements.push_back(std::move(a));
        }
    }
};

Setup& setup()
{
    // Function-local static, built on the first benchmark's first call, before its timing loop, so
    // loading and analysing the fixtures are never timed.
    static Setup s;
    return s;
}

// Paints into a buffer in memory at 300 dpi and returns the page count, which DoNotOptimize then
// keeps alive so the painting cannot be dropped.
int paint_pdf(const report::Report& r)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    int pages = 0;
    r.render(writer, &pages);
    return pages;
}

void SingleProtocolButtonToPages(benchmark::State& state)
{
    Setup& s = setup();
    const ProtocolSettings settings = protocol_settings(s.options);
    // front() needs at least one fixture to have been read.
    const Analysed& m = s.measurements.front();
    for (auto _ : state) {
        const ProtocolJob job = single_protocol(m.record, m.analysis, m.signal, s.patient, settings);
        benchmark::DoNotOptimize(paint_pdf(job.report()));
    }
}
BENCHMARK(SingleProtocolButtonToPages)->Unit(benchmark::kMillisecond);

void DynamicProtocolOfTwelveToPdf(benchmark::State& state)
{
    Setup& s = setup();
    const ProtocolSettings settings = protocol_settings(s.options);
    QList<TParm> listed;
    for (const Analysed& a : s.measurements)
        listed << a.record;
    for (auto _ : state) {
        // The base selection is built again in every iteration, so choosing the base is timed
        // together with the protocol; choose({0}) takes the first listed measurement as the base.
        const BaseSelectionLogic base(listed, {});
        const BaseSelectionLogic::Outcome chosen = base.choose({0});
        const ProtocolJob job = dynamic_protocol(chosen, s.patient, settings);
        benchmark::DoNotOptimize(paint_pdf(job.report()));
    }
    // With all 13 fixtures read, this is 12: every measurement but the base.
    state.counters["compared"] = static_cast<double>(listed.size() - 1);
}
BENCHMARK(DynamicProtocolOfTwelveToPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the PDF painting works without a display, while still
    // honouring a platform the caller set.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
