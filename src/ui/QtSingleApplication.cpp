#include "QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace
{
// A valid message is a short word and a newline; anything longer is not one of ours.
constexpr int maxMessageBytes = 64;
// A local peer that needs longer than this to send one word is stuck or hostile.
constexpr int peerTimeoutMs = 1000;
// Connections served at once; a newer one pushes out the oldest, so a flood of idle
// peers cannot lock out a real second start.
constexpr int maxPeers = 16;
// sun_path holds 108 bytes; stay well clear of it.
constexpr int maxSocketPathLength = 100;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

QString runtimeDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir;
}
}

QtSingleApplication::QtSingleApplication(int &argc, char **argv, bool gui)
    : QApplication(argc, argv, gui)
{
    setUp(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
}

QtSingleApplication::QtSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv)
{
    setUp(id);
}

QtSingleApplication::~QtSingleApplication()
{
    if (m_server)
        m_server->close();
    // The lock file is released by its destructor; the socket file by close().
}

const QStringList &QtSingleApplication::acceptedMessages()
{
    static const QStringList messages{QStringLiteral("toggle"), QStringLiteral("raise")};
    return messages;
}

QString QtSingleApplication::startMessage(const QStringList &arguments)
{
    // The first entry is the program itself, not an argument.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--toggle"))
            return QStringLiteral("toggle");
    }
    return QStringLiteral("raise");
}

void QtSingleApplication::setUp(const QString &id)
{
    m_id = id;
    // The user id keeps instances of different users apart even in a shared temp dir.
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    const QString base = QStringLiteral("kelv-si-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
    const QString dir = runtimeDirectory();
    m_serverName = dir + QLatin1Char('/') + base + QStringLiteral(".socket");
    if (m_serverName.toLocal8Bit().size() > maxSocketPathLength)
        m_serverName = base; // QLocalServer places a bare name in the temp directory

    m_lock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + base + QStringLiteral(".lock"));
    // Only a live owner counts: a lock whose process has died is taken over, however new.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Any failure other than a live owner (unwritable directory and the like) must not
        // keep the user from the program: run as the first instance without a server.
        m_running = m_lock->error() == QLockFile::LockFailedError;
        return;
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(maxPeers);
    // We hold the lock, so a socket file that exists was left by a crashed instance.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return; // no messages then, but the program still runs
    connect(m_server, &QLocalServer::newConnection, this, &QtSingleApplication::acceptConnections);
}

bool QtSingleApplication::sendMessage(const QString &message, int timeout)
{
    if (!m_running)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&clock, timeout] {
        return std::max(0, timeout - int(clock.elapsed()));
    };

    // The first instance may hold the lock but not be listening yet, or be busy with other
    // peers: try again until the deadline.
    const QByteArray data = message.toUtf8().left(maxMessageBytes - 1) + '\n';
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(std::min(remaining(), 500)) && socket.write(data) == data.size() && socket.waitForBytesWritten(remaining())) {
            while (!socket.canReadLine() && remaining() > 0 && socket.waitForReadyRead(remaining())) { }
            if (socket.canReadLine())
                return socket.readLine() == acknowledgement;
        }
        socket.abort();
        if (remaining() == 0)
            return false;
        QThread::msleep(50);
    }
}

void QtSingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_window = window;
    m_activateOnMessage = activateOnMessage;
}

void QtSingleApplication::activateWindow()
{
    if (!m_window)
        return;
    if (m_window->isHidden())
        m_window->show();
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
}

void QtSingleApplication::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        while (m_pending.size() >= maxPeers && !m_peerOrder.isEmpty())
            dropPeer(m_peerOrder.first());
        m_pending.insert(socket, QByteArray());
        m_peerOrder.append(socket);
        socket->setReadBufferSize(maxMessageBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            readFrom(socket);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            dropPeer(socket);
        });
        QTimer::singleShot(peerTimeoutMs, socket, [this, socket] {
            dropPeer(socket);
        });
        readFrom(socket);
    }
}

void QtSingleApplication::readFrom(QLocalSocket *socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    QByteArray &buffer = it.value();
    buffer += socket->read(maxMessageBytes + 1 - buffer.size());
    const int newline = buffer.indexOf('\n');
    if (newline < 0) {
        if (buffer.size() > maxMessageBytes)
            dropPeer(socket);
        return;
    }
    const QString message = QString::fromUtf8(buffer.left(newline));
    if (!acceptedMessages().contains(message)) {
        dropPeer(socket);
        return;
    }
    // Answered peers are read no further; disconnect or the time-out removes them.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    buffer.clear();
    socket->write(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    if (m_activateOnMessage)
        activateWindow();
    Q_EMIT messageReceived(message);
}

void QtSingleApplication::dropPeer(QLocalSocket *socket)
{
    if (!m_pending.remove(socket))
        return;
    m_peerOrder.removeOne(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
