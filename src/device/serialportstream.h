#pragma once

#include "device/bytestream.h"

#include <QSerialPort>

namespace tv {

// A serial port (or a pseudo-terminal opened as one): 8 data bits, no parity, 1 stop bit,
// no flow control, DTR and RTS off.
class SerialPortStream : public ByteStream
{
    Q_OBJECT

public:
    SerialPortStream(QString path, int baud, QObject* parent = nullptr);
    ~SerialPortStream() override;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    qint64 write(const QByteArray& bytes) override;
    QString errorString() const override;

    QString path() const { return m_path; }
    int baud() const { return m_baud; }
    void setBaud(int baud) { m_baud = baud; }
    // Drops what the driver holds in both directions.
    void clearBuffers();

private:
    void onError(QSerialPort::SerialPortError error);

    QString m_path;
    int m_baud;
    QSerialPort m_port;
    QString m_error;
};

} // namespace tv
