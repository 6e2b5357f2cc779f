#include "devsim/wirepacer.h"

#include <algorithm>

namespace tv::devsim {

WirePacer::WirePacer(std::function<void(const QByteArray&)> deliver, QObject* parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
{
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(1);
    connect(&m_tick, &QTimer::timeout, this, &WirePacer::release);
}

void WirePacer::setBaud(int baud)
{
    m_baud = std::max(baud, 0);
    m_nsPerByte = m_baud > 0 ? 10LL * 1'000'000'000LL / m_baud : 0;
}

void WirePacer::push(const QByteArray& bytes)
{
    if (m_baud == 0) {
        m_deliver(bytes);
        return;
    }
    // An idle line starts sending now, not at the time it last fell silent.
    if (m_queue.isEmpty())
        m_lineBusyUntilNs = std::max(m_lineBusyUntilNs, m_clock.nsecsElapsed());
    m_queue.append(bytes);
    if (!m_tick.isActive())
        m_tick.start();
}

void WirePacer::clear()
{
    m_queue.clear();
    m_tick.stop();
}

void WirePacer::release()
{
    // Every byte whose transmission has ended by now; a late timer releases a burst, so the
    // pace over a transfer is the line's, never faster.
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 count = std::min<qint64>((now - m_lineBusyUntilNs) / m_nsPerByte, m_queue.size());
    if (count > 0) {
        const QByteArray out = m_queue.left(count);
        m_queue.remove(0, count);
        m_lineBusyUntilNs += count * m_nsPerByte;
        m_deliver(out);
    }
    if (m_queue.isEmpty())
        m_tick.stop();
}

} // namespace tv::devsim
