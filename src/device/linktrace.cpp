/*
 * Keeps one process-wide three-state switch for byte tracing: set_link_trace fixes it, otherwise
 * the first query reads the environment once, and trace_link_bytes logs only while the switch is
 * on.
 */
#include "device/linktrace.h"

#include <QLoggingCategory>
#include <QString>

#include <atomic>

namespace tv {

namespace {
Q_LOGGING_CATEGORY(deviceLog, "tavrin.device")

std::atomic<int>& traceState()
{
    // -1: not decided yet, read the environment on first use.
    static std::atomic<int> state{-1};
    return state;
}
}

void set_link_trace(bool on)
{
    traceState() = on ? 1 : 0;
}

bool link_trace_enabled()
{
    int s = traceState();
    if (s < 0) {
        // An unset variable, or any value other than 1, leaves tracing off.
        s = qEnvironmentVariableIntValue("TAVRIN_DEVICE_TRACE") == 1 ? 1 : 0;
        traceState() = s;
    }
    return s == 1;
}

void trace_link_bytes(const char* direction, const QString& port, const QByteArray& bytes)
{
    if (!link_trace_enabled() || bytes.isEmpty())
        return;
    qCInfo(deviceLog).noquote() << port << direction << bytes.toHex(' ').toUpper();
}

} // namespace tv
