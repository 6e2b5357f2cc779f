#pragma once

#include "device/bytestream.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tv {

// One end of an in-memory cable. Bytes written on one end arrive on the other through the
// event loop (queued), as they would from a real port, and only while that end is open:
// a device talking into an unopened port loses its bytes.
class MemoryStream : public ByteStream
{
    Q_OBJECT

public:
    // Two connected ends; each holds only a weak link to the other, so either may be
    // destroyed first.
    static std::pair<std::unique_ptr<MemoryStream>, std::unique_ptr<MemoryStream>> createPair();

    explicit MemoryStream(QObject* parent = nullptr);

    bool open() override;
    void close() override;
    bool isOpen() const override;
    qint64 write(const QByteArray& bytes) override;
    QString errorString() const override;

    MemoryStream* peer() const;

private:
    void deliver(const QByteArray& bytes);

    QPointer<MemoryStream> m_peer;
    bool m_open = false;
    QString m_error;
};

} // namespace tv
