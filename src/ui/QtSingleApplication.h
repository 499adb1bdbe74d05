#pragma once

#include <QApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QElapsedTimer;
class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;

// A QApplication of which one user runs one instance per key. The first instance holds
// a lock file and listens on a local socket, both in the user's runtime directory; a
// later instance sees the lock and can send a short message to the first one.
//
// Messages are untrusted: the running instance reads them asynchronously, accepts only
// the words in acceptedMessages() and requests to open one absolute path (openMessage()),
// drops a peer that sends anything else, more than maxMessageBytes or does not finish
// within a second, and never blocks its event loop on a peer. A lock or socket left behind
// by an instance that crashed is recovered by the next start.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    // Keyed by the path of the executable, so differently installed copies are independent.
    QtSingleApplication(int &argc, char **argv, bool gui = true);
    // Keyed by the given id instead (tests and tools that share one key).
    QtSingleApplication(const QString &id, int &argc, char **argv);
    ~QtSingleApplication() override;

    // Whether another instance with the same key already runs (this one is then a client).
    bool isRunning() const
    {
        return m_running;
    }
    QString id() const
    {
        return m_id;
    }
    // The local socket the running instance listens on (full path).
    QString serverName() const
    {
        return m_serverName;
    }

    // Sends a message to the running instance and waits at most timeout ms for its
    // acknowledgement; false when no instance runs, it did not answer in time, or the
    // message is longer than maxMessageBytes.
    bool sendMessage(const QString &message, int timeout = 5000);
    // Asks the running instance to open each file (absolute paths), in order, within one
    // time-out; false unless every request was acknowledged.
    bool sendFiles(const QStringList &paths, int timeout = 5000);

    // The window brought to the front when a message arrives (not owned).
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const
    {
        return m_window;
    }

    // The only texts a running instance reacts to.
    static const QStringList &acceptedMessages();
    // The message a second start sends: "toggle" when the arguments hold exactly
    // "--toggle", otherwise "raise".
    static QString startMessage(const QStringList &arguments);
    // The request to open path: "open " and the path's bytes percent-encoded, so that any
    // file name travels on one line of plain ASCII.
    static QString openMessage(const QString &path);
    // The path an open request names; empty when text is not a well-formed request for
    // an absolute path.
    static QString openedPath(const QString &text);

    // Room for the request of a path of PATH_MAX bytes, all of them encoded.
    static constexpr int maxMessageBytes = 16384;

public Q_SLOTS:
    // Takes the activation window out of the minimised state, raises it and focuses it.
    void activateWindow();

Q_SIGNALS:
    // A word from a second start ("raise" or "toggle").
    void messageReceived(const QString &message);
    // A second start asks to open a file (an absolute path).
    void openRequested(const QString &path);

private:
    void setUp(const QString &id);
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void dropPeer(QLocalSocket *socket);
    // Sends one message before the deadline of clock and timeout; true when acknowledged.
    bool deliver(const QString &message, const QElapsedTimer &clock, int timeout);

    QString m_id;
    QString m_serverName;
    bool m_running = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr; // child of this application
    QPointer<QWidget> m_window;
    bool m_activateOnMessage = false;
    // Bytes received so far from each connected peer; a peer is removed once handled.
    QHash<QLocalSocket *, QByteArray> m_pending;
    QList<QLocalSocket *> m_peerOrder; // the same peers, oldest first
};
