#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace tv {

// One duplex byte channel to a device: a serial port, a pseudo-terminal or the in-memory
// pair of the tests. Protocol code receives an open stream and never knows which it has.
// Incoming bytes are delivered through bytesArrived on the owning thread's event loop,
// never from inside write(), so a reply cannot re-enter the sender.
class ByteStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ByteStream() override = default;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Queues the bytes for sending; returns the number accepted, or -1 when the stream is
    // closed or broken (errorString() then tells why).
    virtual qint64 write(const QByteArray& bytes) = 0;

    virtual QString errorString() const = 0;

signals:
    void bytesArrived(const QByteArray& bytes);
    void errorOccurred(const QString& message);
};

} // namespace tv
