/*
 * Probes the candidate ports one after another through a chain of timer steps. probeNext opens a
 * stream from the factory, sendProbe writes the identification block 30 ms later, listen waits
 * three rounds while bytesArrived fills m_reply, and finishPort records the port and schedules the
 * next one. m_index is the shared cursor, and finished carries the first answering port number or
 * 0.
 */
#include "device/devicesearch.h"

#include "device/blockcommand.h"
#include "device/serialportstream.h"

#include <QTimer>

namespace tv {

DeviceSearch::DeviceSearch(QList<PortEntry> candidates, int devtype, StreamFactory factory, QObject* parent)
    : QObject(parent)
    , m_candidates(std::move(candidates))
    , m_devtype(devtype)
    , m_factory(std::move(factory))
{
    if (!m_factory) {
        m_factory = [](const PortEntry& e) -> std::unique_ptr<ByteStream> {
            return std::make_unique<SerialPortStream>(e.path, kProbeBaud);
        };
    }
}

DeviceSearch::~DeviceSearch() = default;

void DeviceSearch::run()
{
    // A second run during a search is ignored, so two chains never move the same cursor.
    if (m_running)
        return;
    m_running = true;
    m_listed.clear();
    m_found = 0;
    m_index = -1;
    probeNext();
}

void DeviceSearch::probeNext()
{
    // Destroying the previous stream also removes its signal connections before the next port
    // opens.
    m_stream.reset();
    ++m_index;
    if (m_index >= m_candidates.size()) {
        m_running = false;
        emit finished(m_found);
        return;
    }
    emit probing(m_index, static_cast<int>(m_candidates.size()));
    m_stream = m_factory(m_candidates.at(m_index));
    if (!m_stream || !m_stream->open()) {
        finishPort(false);
        return;
    }
    connect(m_stream.get(), &ByteStream::bytesArrived, this, [this](const QByteArray& b) {
        m_reply.append(b);
    });
    // A port error discards whatever has arrived, so the reply cannot match.
    connect(m_stream.get(), &ByteStream::errorOccurred, this, [this](const QString&) { m_reply.clear(); });
    QTimer::singleShot(30, this, &DeviceSearch::sendProbe);
}

void DeviceSearch::sendProbe()
{
    m_reply.clear();
    const QByteArray probe = identification_probe();
    if (m_stream->write(probe) < 0) {
        finishPort(false);
        return;
    }
    listen(0);
}

void DeviceSearch::listen(int round)
{
    // A Bluetooth link answers more slowly.
    const int waitMs = m_devtype == 2 ? 80 : 30;
    // Three waiting rounds give about 90 ms after the probe on a wired port, or 240 ms when
    // devtype is 2.
    if (round < 3) {
        QTimer::singleShot(waitMs, this, [this, round] { listen(round + 1); });
        return;
    }
    const PortEntry& port = m_candidates.at(m_index);
    if (m_reply.size() >= kBlockSize && is_identification_reply(m_reply.left(kBlockSize))) {
        if (m_found == 0)
            m_found = port.number;
        m_stream->write(QByteArray(kBlockSize, '\0'));
    }
    finishPort(true);
}

void DeviceSearch::finishPort(bool opened)
{
    if (opened) {
        const int number = m_candidates.at(m_index).number;
        m_listed.append(number);
        emit portListed(number);
    }
    if (m_stream)
        m_stream->close();
    // Let the closing bytes go before the next port opens.
    QTimer::singleShot(0, this, &DeviceSearch::probeNext);
}

} // namespace tv
