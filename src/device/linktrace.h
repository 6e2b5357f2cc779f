#pragma once

#include <QByteArray>

namespace tv {

// Diagnostics of device links: every byte sent and received, as hex, on stderr through the
// "tavrin.device" logging category. Off unless switched on here or by the environment
// variable TAVRIN_DEVICE_TRACE=1.
void set_link_trace(bool on);
bool link_trace_enabled();
// direction is "<<" for received and ">>" for sent bytes; port names the link.
void trace_link_bytes(const char* direction, const QString& port, const QByteArray& bytes);

} // namespace tv
