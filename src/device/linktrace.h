#pragma once

#include <QByteArray>
#include <QString>

namespace tv {

// Diagnostics of device links: every byte sent and received on a serial port, as hex, on
// stderr through the "tavrin.device" logging category. The serial port stream is the one
// place that calls it. Off unless switched on here or by the environment
// variable TAVRIN_DEVICE_TRACE=1.
void set_link_trace(bool on);
bool link_trace_enabled();
// direction is "<<" for received and ">>" for sent bytes; port names the link.
void trace_link_bytes(const char* direction, const QString& port, const QByteArray& bytes);

} // namespace tv
