#include "MainWindow.h"
#include "QtSingleApplication.h"

#include <QIcon>

#include <kelvintegration.h>

#include <memory>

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
    // The theme provides the icon once installed; a build run from its tree uses the bundled one.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kelv-event-viewer"), QIcon(QStringLiteral(":/icons/kelv-event-viewer.svg"))));

    // Destroyed after the event loop and before the application object.
    auto window = std::make_unique<MainWindow>();
    app.setActivationWindow(window.get(), true);
    window->showMaximized();
    return app.exec();
}
