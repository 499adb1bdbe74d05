// The desktop integration stand-in: emblems painted into the right corner at every size,
// the help menu, and the catalogues of the system language (ours from the build tree, Qt's
// own from the system).
#include <kelvintegration.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QPixmap>
#include <QTest>

namespace
{
// Builds an icon from solid squares of one colour, adding one pixmap per listed side, so the icon
// reports one available size per distinct side; for {16, 32, 48} that is three sizes.
QIcon filled(const QColor &colour, const QList<int> &sizes)
{
    QIcon icon;
    for (int side : sizes) {
        QPixmap pixmap(side, side);
        pixmap.fill(colour);
        icon.addPixmap(pixmap);
    }
    return icon;
}
}

class IntegrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a point inside the emblem's corner and a point in the opposite corner, where
    // the base must still show; both are later scaled from the 100 x 100 frame to each icon size.
    void emblemSitsInItsCorner_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QPoint>("emblemAt"); // in a 100 x 100 frame
        QTest::addColumn<QPoint>("baseAt");
        QTest::newRow("bottom left") << int(Qt::BottomLeftCorner) << QPoint(5, 95) << QPoint(95, 5);
        QTest::newRow("top right") << int(Qt::TopRightCorner) << QPoint(95, 5) << QPoint(5, 95);
        QTest::newRow("bottom right") << int(Qt::BottomRightCorner) << QPoint(95, 95) << QPoint(5, 5);
    }

    void emblemSitsInItsCorner()
    {
        QFETCH(int, corner);
        QFETCH(QPoint, emblemAt);
        QFETCH(QPoint, baseAt);
        const QList<int> sizes{16, 32, 48};
        const QIcon result = KelvIcon::withEmblemIcons(filled(Qt::blue, sizes), {{Qt::Corner(corner), filled(Qt::red, {64})}});
        QCOMPARE(result.availableSizes().size(), sizes.size());
        for (int side : sizes) {
            const QImage image = result.pixmap(side, side).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            // Maps a point of the 100 x 100 frame onto a side of side pixels with integer
            // division; for side 16, (95, 5) becomes (95*15/100, 5*15/100) = (14, 0), and for side
            // 48 it becomes (44, 2).
            const auto scaled = [side](const QPoint &p) {
                return QPoint(p.x() * (side - 1) / 100, p.y() * (side - 1) / 100);
            };
            QCOMPARE(QColor(image.pixel(scaled(emblemAt))), QColor(Qt::red));
            QCOMPARE(QColor(image.pixel(scaled(baseAt))), QColor(Qt::blue));
        }
    }

    // An emblem that no theme has must leave the very same icon: an equal cache key shows the base
    // was returned as it was, not repainted.
    void missingEmblemLeavesTheBase()
    {
        const QIcon base = filled(Qt::blue, {16});
        const QIcon result = KelvIcon::withEmblems(base, {Qt::BottomLeftCorner, QStringLiteral("no-such-emblem-in-any-theme")});
        QCOMPARE(result.cacheKey(), base.cacheKey());
    }

    // The catalogue is looked up under the locale that main() set before the application started,
    // which is why the translated title and Qt's own button texts are expected in Russian.
    void helpMenuAndCatalogue()
    {
        kelvInit("1.0.0", "System events journal");
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0"));
        // Installing fails for a catalogue that does not exist and for a name with a
        // parent-directory step, and succeeds only for the catalogue's plain name.
        QVERIFY(!kelvTranslatorInstall(QStringLiteral("no-such-catalogue")));
        QVERIFY(!kelvTranslatorInstall(QStringLiteral("../kelv-event-viewer")));
        QVERIFY(kelvTranslatorInstall(QStringLiteral("kelv-event-viewer")));
        QCOMPARE(QCoreApplication::translate("MainWindow", "System events journal"), QStringLiteral("Журнал системных событий"));
        // Qt's own texts come with it: a dialog's buttons are not left in English.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
        QCOMPARE(buttons.button(QDialogButtonBox::Reset)->text().remove(QLatin1Char('&')), QStringLiteral("Сбросить"));

        QWidget window;
        // The menu is created with the window as its QObject parent, so it is deleted with the
        // window at the end of the test.
        auto *menu = new KelvHelpMenu(&window);
        QCOMPARE(menu->parent(), &window);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->aboutAppAction()->text(), QStringLiteral("&О программе «Журнал системных событий»"));
    }
};

int main(int argc, char **argv)
{
    // The catalogue is chosen by the system language, read when the application starts.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LANGUAGE", "ru");
    // Offscreen is chosen only when no platform was given, so the test can still be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IntegrationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "integrationtest.moc"
