#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace tv {

// Serial-port waits are counted in ticks of 1/18.2 s.
inline constexpr int kTickMs = 55;

// Cuts fixed-size packets out of a port's input. Several collectors share one input buffer;
// only an enabled one takes bytes. With automatic re-arming it stays enabled after a packet,
// otherwise it disables itself. The time-out (in ticks, 0 for none) runs while the
// collector is enabled and restarts with every packet.
class PacketCollector : public QObject
{
    Q_OBJECT

public:
    explicit PacketCollector(QObject* parent = nullptr);

    void setSize(int bytes) { m_size = bytes; }
    int size() const { return m_size; }
    void setAutoRearm(bool on) { m_autoRearm = on; }
    bool autoRearm() const { return m_autoRearm; }
    void setTimeoutTicks(int ticks);
    int timeoutTicks() const { return m_timeoutTicks; }
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    // Takes one packet from the front of input when enabled and enough bytes are there.
    bool take(QByteArray& input, QByteArray& packet);

signals:
    void timedOut();

private:
    void restartTimer();

    int m_size = 1;
    bool m_autoRearm = false;
    bool m_enabled = false;
    int m_timeoutTicks = 0;
    QTimer m_timer;
};

} // namespace tv
