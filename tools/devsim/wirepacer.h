#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tv::devsim {

// A serial line's pace: bytes handed in leave no faster than the line carries them (baud / 10
// bytes a second: a start bit, eight data bits, a stop bit). A pseudo-terminal has no speed of
// its own, so without this a transfer over it would say nothing about the real cable.
class WirePacer : public QObject
{
public:
    // `deliver` gets the bytes whose last bit has crossed the line.
    WirePacer(std::function<void(const QByteArray&)> deliver, QObject* parent = nullptr);

    // 0: no pacing, bytes go on at once.
    void setBaud(int baud);
    int baud() const { return m_baud; }
    void push(const QByteArray& bytes);
    void clear();
    qsizetype waiting() const { return m_queue.size(); }

private:
    void release();

    std::function<void(const QByteArray&)> m_deliver;
    int m_baud = 0;
    qint64 m_nsPerByte = 0;
    QByteArray m_queue;
    QElapsedTimer m_clock;
    qint64 m_lineBusyUntilNs = 0; // when the byte last let go has fully crossed the line
    QTimer m_tick;
};

} // namespace tv::devsim
