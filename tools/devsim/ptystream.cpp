/*
 * Runs the device end of a pseudo-terminal. open() creates the pair and the symbolic link to it. A
 * 20 ms timer polls the master for a hang-up to learn whether the workstation holds the terminal,
 * and socket notifiers drive reads and the writing of queued bytes. Incoming bytes go through
 * m_incoming before bytesArrived is emitted. Outgoing bytes go through m_outgoing into m_pending,
 * which flushPending writes as far as the terminal accepts them. Each connection change clears
 * every queue, so no bytes cross from one workstation session to the next.
 */
#include "devsim/ptystream.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tv::devsim {

// The pacers' callbacks are where bytes come out: incoming ones are emitted, and outgoing ones are
// queued and written at once as far as the terminal takes them.
PtyStream::PtyStream(QString linkPath, QObject* parent)
    : ByteStream(parent)
    , m_linkPath(std::move(linkPath))
    , m_incoming([this](const QByteArray& b) { emit bytesArrived(b); })
    , m_outgoing([this](const QByteArray& b) {
        m_pending.append(b);
        flushPending();
    })
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &PtyStream::checkPeer);
}

void PtyStream::setWireSpeed(int baud)
{
    m_incoming.setBaud(baud);
    m_outgoing.setBaud(baud);
}

PtyStream::~PtyStream()
{
    close();
}

// The errno text is read before the master is closed, so the message names the failing call.
// Closing any master opened so far leaves isOpen() false, and returning false lets open() return
// this call directly.
bool PtyStream::fail(const QString& what)
{
    m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    return false;
}

bool PtyStream::open()
{
    // A second open() keeps the existing pair and link.
    if (m_master >= 0)
        return true;
    const QFileInfo existing(m_linkPath);
    // A regular file or directory at the link path is never deleted; only an old symbolic link is
    // replaced further down.
    if (existing.exists() && !existing.isSymLink()) {
        m_error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(m_linkPath);
        return false;
    }

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return fail(QStringLiteral("posix_openpt"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("grantpt/unlockpt"));
    const char* name = ::ptsname(m_master);
    if (!name)
        return fail(QStringLiteral("ptsname"));
    m_slavePath = QString::fromLocal8Bit(name);

    // Raw from the start: no echo and no line editing may touch a byte before the
    // workstation sets its own mode (on Linux the master's settings are the terminal's).
    termios tio{};
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    // Opening and closing the terminal once puts the master into the hang-up state, from
    // which the workstation's open is noticed.
    const int probe = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe >= 0)
        ::close(probe);

    if (existing.isSymLink())
        QFile::remove(m_linkPath);
    if (::symlink(name, QFile::encodeName(m_linkPath).constData()) != 0)
        return fail(QStringLiteral("symlink %1").arg(m_linkPath));
    m_linkCreated = true;

    // Both notifiers start disabled: reads are enabled once checkPeer sees a workstation, and
    // writes only while m_pending holds bytes.
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtyStream::readAvailable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtyStream::flushPending);
    m_poll.start();
    return true;
}

void PtyStream::close()
{
    m_poll.stop();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_linkCreated) {
        // Remove the link only while it is still ours.
        const QFileInfo link(m_linkPath);
        if (link.isSymLink() && link.symLinkTarget() == m_slavePath)
            QFile::remove(m_linkPath);
        m_linkCreated = false;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    // Listeners are told of the loss even when close() runs from the destructor.
    if (m_connected) {
        m_connected = false;
        emit peerConnectedChanged(false);
    }
    m_pending.clear();
}

void PtyStream::setConnected(bool connected)
{
    // Only real changes act, so a poll that sees the same state keeps the queued data.
    if (connected == m_connected)
        return;
    m_connected = connected;
    m_pending.clear();
    m_incoming.clear();
    m_outgoing.clear();
    if (connected) {
        // Nothing written to the idle line may reach the new workstation.
        ::tcflush(m_master, TCIOFLUSH);
    }
    if (m_readNotifier)
        m_readNotifier->setEnabled(connected);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    emit peerConnectedChanged(connected);
}

// A timeout of 0 makes poll return at once. A POLLHUP in revents means no one holds the terminal
// open. A failing poll leaves the state as it was.
void PtyStream::checkPeer()
{
    if (m_master < 0)
        return;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    setConnected((p.revents & POLLHUP) == 0);
}

void PtyStream::readAvailable()
{
    char buffer[4096];
    QByteArray got;
    // Reads until read returns 0 or fails, which happens with EAGAIN once the non-blocking master
    // is empty. The whole batch then goes to the pacer at once.
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO)
            setConnected(false); // the workstation closed its end
        break;
    }
    if (!got.isEmpty())
        m_incoming.push(got);
}

qint64 PtyStream::write(const QByteArray& bytes)
{
    if (m_master < 0) {
        m_error = QStringLiteral("pseudo-terminal is not open");
        return -1;
    }
    // The full size is returned for dropped bytes, so the caller sees them as written.
    if (!m_connected)
        return bytes.size();
    m_outgoing.push(bytes);
    return bytes.size();
}

void PtyStream::flushPending()
{
    // Writes until the queue is empty, the master is closed or the terminal refuses more; partial
    // writes remove only what was taken.
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO) {
            setConnected(false);
            return;
        }
        break; // the terminal's buffer is full: wait until it drains
    }
    // The write notifier is armed only while bytes remain, so it fires when the terminal drains
    // and stays quiet otherwise.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

} // namespace tv::devsim
