/*
 * Wraps a QSerialPort as a ByteStream. open() configures 8N1 at the stored baud and drops DTR and
 * RTS. Each readyRead chunk is traced and forwarded as bytesArrived, and writes are traced before
 * they go out. Port errors, other than the ignored kinds, become errorOccurred, with their text
 * kept for errorString().
 */
#include "device/serialportstream.h"

#include "device/linktrace.h"

namespace tv {

SerialPortStream::SerialPortStream(QString path, int baud, QObject* parent)
    : ByteStream(parent)
    , m_path(std::move(path))
    , m_baud(baud)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        // An empty read is neither traced nor forwarded.
        if (bytes.isEmpty())
            return;
        trace_link_bytes("<<", m_path, bytes);
        emit bytesArrived(bytes);
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortStream::onError);
}

SerialPortStream::~SerialPortStream()
{
    // Closing here flushes pending output before the port object is destroyed.
    close();
}

bool SerialPortStream::open()
{
    // An open port keeps its settings, so setBaud takes effect only at the next open after
    // close().
    if (m_port.isOpen())
        return true;
    m_error.clear();
    m_port.setPortName(m_path);
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // A failed open leaves the port's text in m_error for errorString() and signals nothing
    // itself.
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        return false;
    }
    // A pseudo-terminal has no modem lines and refuses these; a real port must have both off.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    // Resets the port's error state left by the modem-line calls, so the open still reports
    // success.
    m_port.clearError();
    return true;
}

void SerialPortStream::close()
{
    if (m_port.isOpen()) {
        // What was written goes out first; only unread input is dropped.
        m_port.flush();
        m_port.clear(QSerialPort::Input);
        m_port.close();
    }
}

bool SerialPortStream::isOpen() const
{
    return m_port.isOpen();
}

qint64 SerialPortStream::write(const QByteArray& bytes)
{
    // A write on a closed port returns -1 without tracing.
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("port is not open");
        return -1;
    }
    trace_link_bytes(">>", m_path, bytes);
    const qint64 n = m_port.write(bytes);
    // A partial write returns its count with m_error unchanged.
    if (n < 0)
        m_error = m_port.errorString();
    return n;
}

QString SerialPortStream::errorString() const
{
    return m_error;
}

void SerialPortStream::clearBuffers()
{
    // clear() with no argument drops input and output alike.
    if (m_port.isOpen())
        m_port.clear();
}

void SerialPortStream::onError(QSerialPort::SerialPortError error)
{
    // These errors are never passed on as errorOccurred.
    if (error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError
        || error == QSerialPort::TimeoutError)
        return;
    // Opening failures are reported by open() itself.
    if (error == QSerialPort::OpenError || error == QSerialPort::DeviceNotFoundError
        || error == QSerialPort::PermissionError) {
        // While the port is closed, open() reports the failure through its return value and
        // m_error, so no signal is emitted.
        if (!m_port.isOpen())
            return;
    }
    m_error = m_port.errorString();
    emit errorOccurred(m_error);
}

} // namespace tv
