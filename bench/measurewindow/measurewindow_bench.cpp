// Event-to-screen delay of the measurement window: the simulated device streams samples in
// real time (100 a second, or faster with --time-scale X) through the live session into the
// window; each sample's arrival (the session hands it to the window) and the paint that puts
// it on the screen are timed. Prints the delays and exits 1 when any exceeds 50 ms.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench/measurewindow_bench [--time-scale X] [--stop P]

#include "core/optiondata.h"
#include "device/repeatinterval.h"
#include "screens/measurewindowlogic.h"
#include "support/simulatedcuff.h"
#include "ui/livetrace.h"
#include "ui/measurewindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    double timeScale = 1.0;
    int stop = 200;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--time-scale"))
            timeScale = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--stop"))
            stop = args[i + 1].toInt();
    }

    QTemporaryDir folder;
    tv::TOptionData options;
    options.programFolder = folder.path() + QLatin1Char('/');
    options.autobrv = stop;
    tv::RepeatInterval repeat;
    tv::test::SimulatedCuff cuff(QStringLiteral("normal"), timeScale);
    tv::MeasureWindowLogic::Context context;
    context.ageYears = 40;
    tv::MeasureWindowLogic logic(cuff.stream(), options, repeat, context);
    tv::MeasureWindow window(logic);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> arrived(20000, -1), shown(20000, -1);
    int firstUnshown = 1;
    // Connected before the window's own connection would not matter: both run in the same
    // event, and the arrival is the moment the session hands the sample over.
    QObject::connect(&logic, &tv::MeasureWindowLogic::sample, [&](int n) {
        if (n < static_cast<int>(arrived.size()))
            arrived[static_cast<std::size_t>(n)] = clock.nsecsElapsed();
    });
    window.trace()->setShownHook([&](int upTo) {
        const qint64 t = clock.nsecsElapsed();
        for (; firstUnshown <= upTo && firstUnshown < static_cast<int>(shown.size()); ++firstUnshown)
            shown[static_cast<std::size_t>(firstUnshown)] = t;
    });
    QObject::connect(&logic, &tv::MeasureWindowLogic::changed, [&] {
        if (logic.startEnabled())
            window.startButton()->click();
    });
    QObject::connect(&logic, &tv::MeasureWindowLogic::finished, &app, [&app] { app.quit(); });
    window.show();
    if (!logic.open()) {
        std::fprintf(stderr, "measurewindow_bench: the link did not open\n");
        return 2;
    }
    app.exec();

    std::vector<double> delays;
    int missing = 0;
    for (std::size_t n = 1; n < arrived.size(); ++n) {
        if (arrived[n] < 0)
            break;
        if (shown[n] < 0) {
            ++missing;
            continue;
        }
        delays.push_back((shown[n] - arrived[n]) / 1e6);
    }
    if (delays.empty()) {
        std::fprintf(stderr, "measurewindow_bench: no sample reached the screen\n");
        return 2;
    }
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&sorted](double p) { return sorted[static_cast<std::size_t>(p * (sorted.size() - 1))]; };
    double sum = 0;
    for (double d : delays)
        sum += d;
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("samples %zu in %.1f s (%.0f per second), result %d, %d never painted before the end\n",
                delays.size(), seconds, delays.size() / seconds, logic.result(), missing);
    std::printf("event-to-screen delay, ms: mean %.2f  median %.2f  p99 %.2f  max %.2f\n", sum / delays.size(),
                pct(0.5), pct(0.99), sorted.back());
    const bool ok = sorted.back() <= 50.0;
    std::printf("goal (no sample waits more than 50 ms): %s\n", ok ? "met" : "missed");
    return ok ? 0 : 1;
}
