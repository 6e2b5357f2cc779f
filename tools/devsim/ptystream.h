#pragma once

#include "device/bytestream.h"
#include "devsim/wirepacer.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

namespace tv::devsim {

// The device's end of a pseudo-terminal. open() creates the pair, sets it raw and makes
// linkPath a symbolic link to the terminal that the workstation opens as its serial port.
// The workstation coming and going is noticed by polling the master for a hang-up, which
// the kernel reports while no one holds the terminal open.
class PtyStream : public ByteStream
{
    Q_OBJECT

public:
    explicit PtyStream(QString linkPath, QObject* parent = nullptr);
    ~PtyStream() override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_master >= 0; }
    // Bytes written while no workstation is connected are dropped, as on an unplugged cable.
    qint64 write(const QByteArray& bytes) override;
    QString errorString() const override { return m_error; }

    bool peerConnected() const { return m_connected; }
    // Both directions at the pace of a serial line of `baud` (0: as fast as the terminal goes).
    void setWireSpeed(int baud);
    QString slavePath() const { return m_slavePath; }

signals:
    void peerConnectedChanged(bool connected);

private:
    void checkPeer();
    void readAvailable();
    void flushPending();
    void setConnected(bool connected);
    bool fail(const QString& what);

    QString m_linkPath;
    QString m_slavePath;
    int m_master = -1;
    bool m_connected = false;
    bool m_linkCreated = false;
    QByteArray m_pending;
    QTimer m_poll;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QString m_error;
    WirePacer m_incoming; // the workstation's bytes, as the device receives them
    WirePacer m_outgoing; // the device's bytes, as they reach the terminal
};

} // namespace tv::devsim
