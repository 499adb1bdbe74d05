// The bundled icons stand in for every theme name the windows use, and only where the
// icon theme lacks the name.
#include "FallbackIcons.h"
#include "MainWindow.h"

#include "../SystemRootTestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace
{
QTemporaryDir *systemRoot = nullptr;
QTemporaryDir *settingsHome = nullptr;

// A button shows nothing of its own when it has no icon and no text but Qt's "...".
bool blank(const QAbstractButton *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (tool && tool->arrowType() != Qt::NoArrow)
        return false;
    const QString text = button->text();
    return button->icon().isNull() && (text.isEmpty() || text == QLatin1String("..."));
}
}

class FallbackIconsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_themes = QIcon::themeSearchPaths();
    }

    void init()
    {
        QIcon::setThemeSearchPaths(m_themes);
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
    }

    void noButtonIsBlank_data()
    {
        QTest::addColumn<QString>("theme");
        // A bare desktop and the offscreen platform name no theme at all.
        QTest::newRow("no theme named") << QString();
        QTest::newRow("a theme that is not there") << QStringLiteral("no-such-theme");
    }

    // Without an icon theme no button of the main window or of the windows it owns is
    // left blank.
    void noButtonIsBlank()
    {
        QFETCH(QString, theme);
        QIcon::setThemeName(theme);
        // The window installs the bundled icons itself, before it builds anything.
        MainWindow window;
        QCOMPARE(QIcon::fallbackSearchPaths().count(QLatin1String(FallbackIcons::folder)), 1);
        FallbackIcons::install(); // a second call adds nothing
        QCOMPARE(QIcon::fallbackSearchPaths().count(QLatin1String(FallbackIcons::folder)), 1);
        QStringList blanks;
        for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            // Qt's own parts of tab bars and tables are drawn by the style.
            const QByteArray kind = button->metaObject()->className();
            if (kind == "CloseButton" || kind == "QTableCornerButton" || button->objectName().startsWith(QLatin1String("Scroll")))
                continue;
            // Beside the log path field "..." is the usual text of a button that browses.
            if (button->objectName() == QLatin1String("btnOpenFile"))
                continue;
            if (blank(button))
                blanks << QStringLiteral("%1 %2 in %3 %4")
                              .arg(QString::fromLatin1(button->metaObject()->className()),
                                   button->objectName(),
                                   QString::fromLatin1(button->parent()->metaObject()->className()),
                                   button->parent()->objectName());
        }
        QVERIFY2(blanks.isEmpty(), qPrintable(blanks.join(QStringLiteral(", "))));
        // The buttons that used to show "..." are among those looked at.
        for (const char *name : {"saveButton", "saveAsButton", "removeButton", "buttonPlus", "buttonMinus", "prev", "next"}) {
            const auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
            QVERIFY2(button && !button->icon().isNull(), name);
        }
    }

    // Every theme name of the windows' buttons and actions.
    void everyNameHasAnIcon_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {// main window actions
                                 "document-open",
                                 "edit-copy",
                                 "view-calendar-agenda",
                                 "document-print",
                                 "document-export",
                                 "application-exit",
                                 "media-playback-start",
                                 "media-playback-stop",
                                 "edit-clear",
                                 "task-recurring",
                                 "view-filter",
                                 "view-list-text",
                                 "help-about",
                                 "gear",
                                 "view-split-top-bottom",
                                 "dialog-warning",
                                 "dialog-cancel",
                                 "legalmoves",
                                 "list-add",
                                 "list-remove",
                                 "pencil",
                                 // page bar
                                 "go-first",
                                 "go-previous",
                                 "go-next",
                                 "go-last",
                                 // filter window and its search field's emblem
                                 "document-save",
                                 "document-save-as",
                                 "edit-delete",
                                 "edit-find-symbolic",
                                 "go-top",
                                 // event details
                                 "draw-arrow-back",
                                 "draw-arrow-forward"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyNameHasAnIcon()
    {
        QFETCH(QString, name);
        // What the forms' generated code asks before it takes a theme icon.
        QVERIFY(QIcon::hasThemeIcon(name));
        const QIcon icon = QIcon::fromTheme(name);
        QVERIFY(!icon.isNull());
        for (const int size : {16, 22, 32}) {
            const QImage image = icon.pixmap(size).toImage();
            QVERIFY(!image.isNull());
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y) {
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = qAlpha(image.pixel(x, y)) > 0;
            }
            QVERIFY2(drawn, "the icon is empty");
        }
    }

    // A theme that has the name keeps it; a name it lacks still gets the bundled icon.
    void themeComesFirst()
    {
        QTemporaryDir themes;
        const QString folder = themes.filePath(QStringLiteral("plain/32x32/actions"));
        QVERIFY(QDir().mkpath(folder));
        QFile index(themes.filePath(QStringLiteral("plain/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=plain\nDirectories=32x32/actions\n\n[32x32/actions]\nSize=32\nType=Fixed\n");
        index.close();
        QImage own(32, 32, QImage::Format_ARGB32);
        own.fill(Qt::magenta);
        QVERIFY(own.save(folder + QStringLiteral("/document-save.png")));

        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("plain"));
        QCOMPARE(QIcon::fromTheme(QStringLiteral("document-save")).pixmap(32).toImage().pixel(16, 16), QColor(Qt::magenta).rgb());
        // (Qt would take "document-save" for "document-save-as": a name of another family.)
        const QIcon lacking = QIcon::fromTheme(QStringLiteral("edit-delete"));
        QVERIFY(!lacking.isNull());
        QVERIFY(lacking.pixmap(32).toImage().pixel(16, 16) != QColor(Qt::magenta).rgb());
    }

private:
    QStringList m_themes;
};

int main(int argc, char **argv)
{
    return execWithPackageConfiguration<FallbackIconsTest>(argc, argv, QStringLiteral(KELV_SOURCE_DATA), systemRoot, settingsHome);
}

#include "fallbackiconstest.moc"
