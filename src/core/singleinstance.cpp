/*
 * Keeps one running instance per user and data folder through a local socket whose name is built
 * from the user id and a hash of the folder path. listen() claims the name in the first instance.
 * A later start calls activateRunningInstance(), which sends a one-line request and waits for a
 * one-line answer. The listener emits activationRequested() for each valid request before
 * replying.
 */
#include "core/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace tv {

namespace {
const QByteArray kRaise = "raise\n";
const QByteArray kDone = "ok\n";
}

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent)
{
    // The path is made absolute and cleaned first, so different spellings of one folder give the
    // same name; only the first 16 hex digits of the SHA-1 are kept.
    const QByteArray key = QDir::cleanPath(QDir(dataFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    m_name = QStringLiteral("tavrin-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::activateRunningInstance(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the acknowledgement so the first instance has really seen the request.
    while (socket.bytesAvailable() < kDone.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    // Any other reply, or a server that disconnects before answering, counts as no running
    // instance.
    return socket.readAll().startsWith(kDone);
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    // Only the same user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A crashed run leaves its socket file; nobody answers on it, so it is ours to replace.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line waits for more data; a complete line other than the request is closed
            // without an answer.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == kRaise) {
                emit activationRequested();
                socket->write(kDone);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}
