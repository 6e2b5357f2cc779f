/*
 * take cuts one packet of m_size bytes off the front of the shared input, only while enabled.
 * Unless re-arming is on, it then disables the collector. The timer is restarted on every take and
 * on every change of ticks or enabled state, so it runs only while enabled with a nonzero tick
 * count.
 */
#include "device/packetcollector.h"

namespace tv {

PacketCollector::PacketCollector(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A time-out that fires while disabled is dropped.
        if (m_enabled)
            emit timedOut();
    });
}

void PacketCollector::setTimeoutTicks(int ticks)
{
    m_timeoutTicks = ticks;
    restartTimer();
}

void PacketCollector::setEnabled(bool on)
{
    m_enabled = on;
    restartTimer();
}

bool PacketCollector::take(QByteArray& input, QByteArray& packet)
{
    if (!m_enabled || m_size <= 0 || input.size() < m_size)
        return false;
    packet = input.left(m_size);
    input.remove(0, m_size);
    if (!m_autoRearm)
        m_enabled = false;
    restartTimer();
    return true;
}

void PacketCollector::restartTimer()
{
    if (m_enabled && m_timeoutTicks > 0)
        m_timer.start(m_timeoutTicks * kTickMs);
    else
        m_timer.stop();
}

} // namespace tv
