/*
 * In-memory byte cable: createPair links two streams through weak pointers, and write on one end
 * queues a delivery to the other through the event loop. The receiving end emits bytesArrived only
 * if it is open when the queued call runs.
 */
#include "device/memorystream.h"

#include <QMetaObject>

namespace tv {

std::pair<std::unique_ptr<MemoryStream>, std::unique_ptr<MemoryStream>> MemoryStream::createPair()
{
    auto a = std::make_unique<MemoryStream>();
    auto b = std::make_unique<MemoryStream>();
    a->m_peer = b.get();
    b->m_peer = a.get();
    return {std::move(a), std::move(b)};
}

MemoryStream::MemoryStream(QObject* parent)
    : ByteStream(parent)
{
}

bool MemoryStream::open()
{
    m_open = true;
    m_error.clear();
    return true;
}

void MemoryStream::close()
{
    m_open = false;
}

bool MemoryStream::isOpen() const
{
    return m_open;
}

// Fails with -1 when this end is closed (no signal) or the peer is gone (errorOccurred emitted);
// an empty write returns 0 without queueing anything.
qint64 MemoryStream::write(const QByteArray& bytes)
{
    if (!m_open) {
        m_error = QStringLiteral("stream is not open");
        return -1;
    }
    if (m_peer.isNull()) {
        m_error = QStringLiteral("the other end is gone");
        emit errorOccurred(m_error);
        return -1;
    }
    if (bytes.isEmpty())
        return 0;
    // The guarded pointer is captured so a peer destroyed before the queued call runs is skipped.
    QPointer<MemoryStream> target = m_peer;
    QMetaObject::invokeMethod(
        target.data(),
        [target, bytes] {
            if (target)
                target->deliver(bytes);
        },
        Qt::QueuedConnection);
    return bytes.size();
}

QString MemoryStream::errorString() const
{
    return m_error;
}

MemoryStream* MemoryStream::peer() const
{
    return m_peer.data();
}

void MemoryStream::deliver(const QByteArray& bytes)
{
    if (m_open)
        emit bytesArrived(bytes);
}

} // namespace tv
