/*
 * Runs the event filter matcher and the settings dialog under a Russian locale and translation
 * catalogue. main sets the locale, the offscreen platform, the data root and a throwaway config
 * home before QApplication exists, installs the catalogue, then runs the test object. initTestCase
 * stops the run early if the Russian interface was not selected. conditions parses each JSON line
 * into an Event and compares FilterMatcher's verdict with the row's expectation. The settings test
 * writes the shared ConfigHandler configuration first, because the dialog reads it in
 * loadSettings.
 */
#include "ConfigHandler.h"
#include "Event.h"
#include "FilterMatcher.h"
#include "JournalSettings.h"
#include "Language.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <kelvintegration.h>

namespace
{
// Carries both an English and a Russian name and type, so each row can show which of the two a
// Russian interface matches against.
const QByteArray authLine = R"({"ISODATE": "2024-03-01T10:15:02", "PRIORITY": "notice",
    "MSG": {"pam": {"message_id": "auth_failed", "name_en": "authorization failed",
    "name_ru": "ошибка авторизации", "type_en": "Authorization", "type_ru": "Авторизация"}}})";
// Has only English fields, so the last event-type row expects the English type to be used when no
// Russian one exists.
const QByteArray englishTypeOnlyLine = R"({"ISODATE": "2024-03-01T10:15:02", "PRIORITY": "notice",
    "MSG": {"kernel": {"message_id": "m2", "name_en": "Device attached", "type_en": "Devices"}}})";
}

// The names and event types that a Russian interface tests against.
class RussianInterfaceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void conditions_data();
    void conditions();
    void settingsPathFieldShowsThePath_data();
    void settingsPathFieldShowsThePath();
};

void RussianInterfaceTest::initTestCase()
{
    // If the environment set in main failed to select Russian, every row below would fail for that
    // reason alone, so it is checked once up front.
    QVERIFY(Language::isRussian());
}

void RussianInterfaceTest::conditions_data()
{
    QTest::addColumn<FilterPack>("pack");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");

    FilterPack nameContains;
    nameContains.checkNameContains = true;
    // Upper case, while the stored Russian name is lower case: the row expects the match to ignore
    // case.
    nameContains.nameContains = QString::fromUtf8("ОШИБКА");
    QTest::newRow("name contains: Russian name, any case") << nameContains << authLine << true;
    nameContains.nameContains = QStringLiteral("authorization");
    QTest::newRow("name contains: English name not used") << nameContains << authLine << false;

    FilterPack types;
    types.checkEventTypes = true;
    types.eventTypes = QStringList{QString::fromUtf8("Авторизация")};
    QTest::newRow("event types: Russian type") << types << authLine << true;
    types.eventTypes = QStringList{QStringLiteral("Authorization")};
    QTest::newRow("event types: English type not used") << types << authLine << false;
    types.eventTypes = QStringList{QStringLiteral("Devices")};
    QTest::newRow("event types: English type without a Russian one") << types << englishTypeOnlyLine << true;

    FilterPack search;
    search.checkSearch = true;
    // The whole word matches, but its stem without the last letter must not, so word boundaries
    // have to work for Cyrillic letters.
    search.wholeWord = true;
    search.search = QString::fromUtf8("Ошибка");
    QTest::newRow("search: Russian name") << search << authLine << true;
    search.search = QString::fromUtf8("ошибк");
    QTest::newRow("search: part of a Cyrillic word") << search << authLine << false;
}

void RussianInterfaceTest::conditions()
{
    QFETCH(FilterPack, pack);
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    // A line that does not parse fails here, before the empty result could be dereferenced below.
    const auto event = Event::fromJsonLine(line);
    QVERIFY(event);
    QCOMPARE(FilterMatcher(pack).matches(*event), expected);
}

// With the Russian catalogue the labels are longer: the path field still shows a whole
// main log path, and no label is cut.
void RussianInterfaceTest::settingsPathFieldShowsThePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("default") << QStringLiteral("/tavrel/log/orvan/events");
    QTest::newRow("under a system root") << QStringLiteral("/home/administrator/demo/root/tavrel/log/orvan/events");
}

void RussianInterfaceTest::settingsPathFieldShowsThePath()
{
    QFETCH(QString, path);
    // The dialog reads the shared configuration in loadSettings, so both values must be set before
    // it is built and loaded.
    ConfigHandler::config().mainLogPath = path;
    ConfigHandler::config().messagesPerPage = 1000;
    JournalSettings dialog;
    dialog.loadSettings();
    dialog.show();
    // Widths are only settled once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Настройки приложения"));
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("path"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("labelPath"));
    QCOMPARE(label->text(), QString::fromUtf8("Основной файл журнала"));
    // QLineEdit's size hint: 17 'x' and what the field needs beside its text.
    const QFontMetrics metrics(field->font());
    // Example: if 'x' is 7 pixels wide and the size hint is 131, chrome is 131 - 119 = 12, so a
    // path 300 pixels wide needs a field at least 312 pixels wide.
    const int chrome = field->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    QVERIFY2(field->width() >= metrics.horizontalAdvance(path) + chrome, qPrintable(QStringLiteral("%1 < %2").arg(field->width()).arg(metrics.horizontalAdvance(path) + chrome)));
    QVERIFY(field->width() >= field->sizeHint().width());
    for (const QLabel *shown : dialog.findChildren<QLabel *>()) {
        if (shown->isVisible())
            QVERIFY2(shown->width() >= shown->sizeHint().width(), qPrintable(shown->objectName()));
    }
    // The long Russian restart warning, once shown, is not cut either.
    field->setText(path + QStringLiteral("/older"));
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("labelWarning"))->isVisible());
    // QTRY_VERIFY keeps processing events and retrying, so the newly shown label has time to be
    // resized by the layout.
    QTRY_VERIFY(dialog.findChild<QLabel *>(QStringLiteral("labelWarning"))->width()
                >= dialog.findChild<QLabel *>(QStringLiteral("labelWarning"))->sizeHint().width());
}

// The catalogue is chosen by the system language, read when the application starts.
int main(int argc, char **argv)
{
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LANGUAGE", "ru");
    // The offscreen platform lets windows be shown and exposed without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELV_EVENT_VIEWER_ROOT", KELV_TEST_DATA "/filters/root");
    QTemporaryDir configHome;
    // A temporary config home keeps the user's own settings out of the run; the directory is
    // removed when main returns, after qExec has finished.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication app(argc, argv);
    // Without the catalogue none of the translated titles and labels compared above can appear, so
    // the run stops at once.
    if (!kelvTranslatorInstall(QStringLiteral("kelv-event-viewer")))
        qFatal("the Russian catalogue of the build tree is missing");
    RussianInterfaceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "russianinterfacetest.moc"
