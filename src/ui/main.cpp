#include "CommandLine.h"
#include "FallbackIcons.h"
#include "MainWindow.h"
#include "QtSingleApplication.h"

#include <QDir>
#include <QIcon>
#include <QSocketNotifier>

#include <kelvintegration.h>

#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A termination request (session end, kill) leaves through the event loop, so the window
// saves its state and the settings as on a normal close. The handler only writes a byte.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void quitOnTerminationSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}
}

int main(int argc, char **argv)
{
    // Help, version and the like need no window, nor a display to open one on.
    if (CommandLine::asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        kelvInit("1.0.0", "System events journal");
        kelvTranslatorInstall(QStringLiteral("kelv-event-viewer"));
        CommandLine line;
        line.parse(app.arguments());
        line.answerAndExit();
    }

    QtSingleApplication app(argc, argv, true);
    kelvInit("1.0.0", "System events journal");
    CommandLine line;
    line.parse(app.arguments());
    if (line.asksForText())
        line.answerAndExit();
    // Relative names mean the caller's directory, also for a running instance elsewhere.
    const QStringList files = line.files(QDir::currentPath());

    if (app.isRunning()) {
        // Whether the running instance answered or not, this one only passes the request on.
        if (files.isEmpty()) {
            app.sendMessage(QtSingleApplication::startMessage(app.arguments()), 5000);
        } else if (!app.sendFiles(files, 5000)) {
            kelvTranslatorInstall(QStringLiteral("kelv-event-viewer"));
            std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "The running viewer did not take the files to open.")));
        }
        return -1;
    }
    kelvTranslatorInstall(QStringLiteral("kelv-event-viewer"));
    if (const QString problem = line.errorText(); !problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    FallbackIcons::install();
    // The theme provides the icon once installed; a build run from its tree uses the bundled one.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kelv-event-viewer"), QIcon(QStringLiteral(":/icons/kelv-event-viewer.svg"))));

    // Destroyed after the event loop and before the application object.
    auto window = std::make_unique<MainWindow>();
    app.setActivationWindow(window.get(), true);
    QObject::connect(&app, &QtSingleApplication::openRequested, window.get(), &MainWindow::openLogFile);
    quitOnTerminationSignals(app);
    window->showMaximized();
    window->openLogFiles(files);
    return app.exec();
}
