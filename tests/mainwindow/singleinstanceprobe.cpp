// A stand-in for the viewer's start-up, used by the single-instance tests: it starts the
// way the program does, but with a plain window and a key given on the command line, and
// reports on stdout what happens. It quits when its standard input closes.
//
// Usage: singleinstance-probe KEY [--minimized] [program arguments...]; a second start
// passes its arguments that are not switches on as files to open.
#include "QtSingleApplication.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    QtSingleApplication app(key, argc, argv);
    QTextStream out(stdout);

    if (app.isRunning()) {
        // Other arguments that are not switches name files, relative to this directory.
        QStringList files;
        for (const QString &argument : app.arguments().mid(2)) {
            if (!argument.startsWith(QLatin1Char('-')))
                files << QDir::cleanPath(QDir::current().absoluteFilePath(argument));
        }
        if (!files.isEmpty()) {
            const bool sent = app.sendFiles(files, 5000);
            out << "client open " << files.size() << ' ' << (sent ? "delivered" : "undelivered") << Qt::endl;
            return -1;
        }
        const QString message = QtSingleApplication::startMessage(app.arguments());
        const bool sent = app.sendMessage(message, 5000);
        out << "client " << message << ' ' << (sent ? "delivered" : "undelivered") << Qt::endl;
        return -1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("probe"));
    if (app.arguments().contains(QStringLiteral("--minimized")))
        window.showMinimized();
    else
        window.show();
    app.setActivationWindow(&window, true);
    QObject::connect(&app, &QtSingleApplication::messageReceived, &app, [&out, &window](const QString &message) {
        out << "message " << message << " minimized=" << ((window.windowState() & Qt::WindowMinimized) ? 1 : 0) << Qt::endl;
    });

    // The path's bytes in hex: any file name stays on one line.
    QObject::connect(&app, &QtSingleApplication::openRequested, &app, [&out](const QString &path) {
        out << "open " << QFile::encodeName(path).toHex() << Qt::endl;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    out << "primary " << app.serverName() << Qt::endl;
    return app.exec();
}
