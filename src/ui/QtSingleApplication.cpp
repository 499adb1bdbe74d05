#include "QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cctype>

#include <unistd.h>

namespace
{
// A valid message is one line of at most maxMessageBytes: a short word, or an open
// request for one path.
const QString openPrefix = QStringLiteral("open ");
// A local peer that needs longer than this to send one message is stuck or hostile.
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

QString QtSingleApplication::openMessage(const QString &path)
{
    return openPrefix + QString::fromLatin1(QFile::encodeName(path).toPercentEncoding());
}

QString QtSingleApplication::openedPath(const QString &text)
{
    if (!text.startsWith(openPrefix))
        return QString();
    const QStringRef encoded = text.midRef(openPrefix.size());
    // Exactly what toPercentEncoding() writes: unreserved characters and %XX.
    const auto hex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    const auto unreserved = [](QChar c) {
        return c.unicode() < 128 && (std::isalnum(c.unicode()) || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('~'));
    };
    if (encoded.isEmpty())
        return QString();
    for (int i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) == QLatin1Char('%')) {
            if (i + 2 >= encoded.size() || !hex(encoded.at(i + 1)) || !hex(encoded.at(i + 2)))
                return QString();
            i += 2;
        } else if (!unreserved(encoded.at(i))) {
            return QString();
        }
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toLatin1());
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return QString();
    return QFile::decodeName(bytes);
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
    return deliver(message, clock, timeout);
}

bool QtSingleApplication::sendFiles(const QStringList &paths, int timeout)
{
    if (!m_running)
        return false;
    QElapsedTimer clock;
    clock.start();
    // One request a file, each answered before the next: the tabs open in this order.
    for (const QString &path : paths) {
        if (!deliver(openMessage(path), clock, timeout))
            return false;
    }
    return true;
}

bool QtSingleApplication::deliver(const QString &message, const QElapsedTimer &clock, int timeout)
{
    const auto remaining = [&clock, timeout] {
        return std::max(0, timeout - int(clock.elapsed()));
    };
    const QByteArray data = message.toUtf8() + '\n';
    if (data.size() > maxMessageBytes)
        return false;

    // The first instance may hold the lock but not be listening yet, or be busy with other
    // peers: try again until the deadline.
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
    const QString path = openedPath(message);
    if (!acceptedMessages().contains(message) && path.isEmpty()) {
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
    if (path.isEmpty())
        Q_EMIT messageReceived(message);
    else
        Q_EMIT openRequested(path);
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
