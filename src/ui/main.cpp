#include "FallbackIcons.h"
#include "MainWindow.h"
#include "QtSingleApplication.h"

#include <QIcon>
#include <QSocketNotifier>

#include <kelvintegration.h>

#include <memory>

#include <csignal>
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
    QtSingleApplication app(argc, argv, true);
    kelvInit("1.0.0", "System events journal");

    if (app.isRunning()) {
        // Whether the running instance answered or not, this one only passes the word on.
        app.sendMessage(QtSingleApplication::startMessage(app.arguments()), 5000);
        return -1;
    }
    kelvTranslatorInstall(QStringLiteral("kelv-event-viewer"));
    FallbackIcons::install();
    // The theme provides the icon once installed; a build run from its tree uses the bundled one.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kelv-event-viewer"), QIcon(QStringLiteral(":/icons/kelv-event-viewer.svg"))));

    // Destroyed after the event loop and before the application object.
    auto window = std::make_unique<MainWindow>();
    app.setActivationWindow(window.get(), true);
    quitOnTerminationSignals(app);
    window->showMaximized();
    return app.exec();
}
