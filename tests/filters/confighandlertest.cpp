#include "ConfigHandler.h"
#include "AuxParRegistry.h"
#include "FiltersTestMain.h"
#include "SystemPaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace
{
const QString fixturePath = QStringLiteral(KELV_TEST_DATA "/filters/settings/kelv-event-viewer.conf");

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("mirelko"), QStringLiteral("kelv-event-viewer"));
}

QString userSettingsPath()
{
    return userSettings().fileName();
}

// Replaces the user's settings file behind QSettings' back; a fresh modification
// time makes its cache read the new contents.
void installSettings(const QString &source)
{
    static int generation = 0;
    const QString target = userSettingsPath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    QVERIFY(QFile::copy(source, target));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(++generation), QFileDevice::FileModificationTime));
}

void removeSettings()
{
    QFile::remove(userSettingsPath());
    QSettings settings = userSettings();
    settings.clear();
    settings.sync();
}

const ParameterGroup *group(const char *title)
{
    return AuxParRegistry::instance().groupByTitle(QString::fromUtf8(title));
}

FilterPack failedLogins()
{
    FilterPack pack;
    pack.name = QStringLiteral("Failed logins");
    pack.from = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
    pack.to = QDateTime(QDate(2024, 3, 2), QTime(17, 30, 59));
    pack.id = QStringLiteral("auth_failed");
    pack.eventTypes = QStringList{QStringLiteral("Authorization")};
    pack.nameContains = QStringLiteral("fail");
    pack.priorities = {Event::Error, Event::Notice};
    pack.search = QStringLiteral("root");
    pack.checkFrom = true;
    pack.checkTo = true;
    pack.checkId = true;
    pack.checkEventTypes = true;
    pack.checkNameContains = true;
    pack.checkPriorities = true;
    pack.checkSearch = true;
    pack.wholeWord = true;
    pack.parameterValues.insert(AuxParId::Pid, 1000);
    pack.parameterValues.insert(AuxParId::User, QStringLiteral("alice"));
    pack.parameterValues.insert(AuxParId::ResultBool, false);
    pack.groupValues.insert(group("Source address"), QStringLiteral("10.0.0.1"));
    return pack;
}

FilterPack devices()
{
    FilterPack pack;
    pack.name = QStringLiteral("Devices");
    pack.eventTypes = QStringList{QStringLiteral("Devices")};
    pack.typeExcludes = QStringLiteral("usb");
    pack.nameExcludes = QStringLiteral("detached");
    pack.checkEventTypes = true;
    pack.checkTypeExcludes = true;
    pack.checkNameExcludes = true;
    pack.caseSensitive = true;
    pack.parameterValues.insert(AuxParId::Uid, 0);
    pack.parameterValues.insert(AuxParId::Terminal, QString(""));
    pack.groupValues.insert(group("Peer"), QStringLiteral("ws2"));
    return pack;
}

// What the fixture file holds (its one "true" column aside).
ConfigHandler::Config fixtureRecord()
{
    ConfigHandler::Config record;
    record.visibleParameters = {AuxParId::Host, AuxParId::Pid, AuxParId::Time, AuxParId::User};
    record.visibleGroups = {group("Peer")};
    record.filters = {failedLogins(), devices()};
    record.recentFiles = QStringList{QStringLiteral("/logs/a.log"), QStringLiteral("/logs/b.log.gz"), QStringLiteral("/logs/c.log")};
    record.favorites = {QStringLiteral("1042"), QStringLiteral("alpha"), QStringLiteral("zeta")};
    record.geometry = QByteArray("\x01\xd9\xd0\xcb geometry", 14);
    record.state = QByteArray("state\0bytes", 11);
    record.maximized = true;
    record.pos = QPoint(10, 20);
    record.size = QSize(800, 600);
    record.mainLogPath = QStringLiteral("/var/log/custom/events");
    record.messagesPerPage = 250;
    return record;
}

void compareGroupValues(const QHash<GroupKey, QVariant> &actual, const QHash<GroupKey, QVariant> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key().group->title));
        QCOMPARE(actual.value(it.key()), it.value());
        // Keys point at the registry's own definitions.
        QCOMPARE(actual.find(it.key()).key().group, group(qPrintable(it.key().group->title)));
    }
}

void compareFilters(const FilterPack &actual, const FilterPack &expected)
{
    QCOMPARE(actual.name, expected.name);
    QVERIFY(actual == expected);
    QVERIFY(expected == actual);
    compareGroupValues(actual.groupValues, expected.groupValues);
}
}

class ConfigHandlerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void firstStart();
    void readFixture();
    void writeBackKeepsEveryKey();
    void recentFiles();
    void shrunkenListsIgnoreStaleEntries();
    void damagedCounts_data();
    void damagedCounts();
    void storeAndRemove();
    void removingFirstFilterLeavesStaleKeys();
    void savedFilterRoundTrip();
    void longFavouriteListsKeepEveryEntry();
};

void ConfigHandlerTest::init()
{
    removeSettings();
    ConfigHandler::config() = ConfigHandler::Config();
}

void ConfigHandlerTest::firstStart()
{
    ConfigHandler::readConfig();
    const ConfigHandler::Config &record = ConfigHandler::config();
    QCOMPARE(record.mainLogPath, SystemPaths::mainLog());
    QVERIFY(record.mainLogPath.endsWith(QLatin1String("/tavrel/log/orvan/events")));
    QCOMPARE(record.messagesPerPage, 1000);
    QVERIFY(record.recentFiles.isEmpty());
    QVERIFY(record.favorites.empty());
    QVERIFY(record.filters.isEmpty());
    QVERIFY(record.visibleParameters.isEmpty());
    QVERIFY(record.visibleGroups.isEmpty());
    QVERIFY(!record.size.isValid());
    QCOMPARE(record.pos, QPoint(0, 0));
    QVERIFY(!record.maximized);
    QVERIFY(record.geometry.isEmpty());
}

void ConfigHandlerTest::readFixture()
{
    installSettings(fixturePath);
    ConfigHandler::readConfig();
    const ConfigHandler::Config &record = ConfigHandler::config();
    const ConfigHandler::Config expected = fixtureRecord();

    QCOMPARE(record.geometry, expected.geometry);
    QCOMPARE(record.state, expected.state);
    QCOMPARE(record.maximized, expected.maximized);
    QCOMPARE(record.pos, expected.pos);
    QCOMPARE(record.size, expected.size);
    // "uid" is stored as "true", which does not count as shown.
    QCOMPARE(record.visibleParameters, expected.visibleParameters);
    QCOMPARE(record.visibleGroups, expected.visibleGroups);
    QCOMPARE(record.mainLogPath, expected.mainLogPath);
    QCOMPARE(record.messagesPerPage, expected.messagesPerPage);
    QCOMPARE(record.recentFiles, expected.recentFiles);
    QCOMPARE(record.favorites, expected.favorites);

    QCOMPARE(record.filters.size(), 2);
    for (int i = 0; i < 2; ++i) {
        compareFilters(record.filters.at(i), expected.filters.at(i));
    }
    // Numbers and yes/no values come back as text, and still compare equal.
    const FilterPack &first = record.filters.at(0);
    QCOMPARE(first.parameterValues.value(AuxParId::Pid), QVariant(QStringLiteral("1000")));
    QCOMPARE(first.parameterValues.value(AuxParId::ResultBool), QVariant(QStringLiteral("false")));
    QCOMPARE(first.from, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    const FilterPack &second = record.filters.at(1);
    QVERIFY(second.from.isNull());
    QVERIFY(second.priorities.isEmpty());
    QVERIFY(second.parameterValues.contains(AuxParId::Terminal));
    QCOMPARE(second.parameterValues.value(AuxParId::Terminal), QVariant(QString("")));
}

void ConfigHandlerTest::writeBackKeepsEveryKey()
{
    installSettings(fixturePath);
    ConfigHandler::readConfig();
    ConfigHandler handler;
    QSignalSpy written(&handler, &ConfigHandler::configWritten);
    handler.writeConfig();
    QCOMPARE(written.count(), 1);

    // Everything is written back as read, except what reading normalised.
    const QHash<QString, QVariant> changed{
        {QStringLiteral("Visible Columns/uid"), QStringLiteral("0")},
        {ConfigHandler::entryKey(QStringLiteral("Favorite events/Favorite event"), 0), QStringLiteral("1042")},
        {ConfigHandler::entryKey(QStringLiteral("Favorite events/Favorite event"), 1), QStringLiteral("alpha")},
        {ConfigHandler::entryKey(QStringLiteral("Favorite events/Favorite event"), 2), QStringLiteral("zeta")},
    };
    const QSettings fixture(fixturePath, QSettings::IniFormat);
    const QSettings rewritten(userSettingsPath(), QSettings::IniFormat);
    QCOMPARE(rewritten.allKeys().size(), fixture.allKeys().size());
    for (const QString &key : fixture.allKeys()) {
        QVERIFY2(rewritten.contains(key), qPrintable(key));
        const QVariant expected = changed.value(key, fixture.value(key));
        QVERIFY2(rewritten.value(key) == expected, qPrintable(key));
    }
}

void ConfigHandlerTest::recentFiles()
{
    for (int i = 1; i <= 6; ++i) {
        ConfigHandler::addRecentFile(QStringLiteral("/logs/%1.log").arg(i));
    }
    const QStringList lastFive{QStringLiteral("/logs/2.log"),
                               QStringLiteral("/logs/3.log"),
                               QStringLiteral("/logs/4.log"),
                               QStringLiteral("/logs/5.log"),
                               QStringLiteral("/logs/6.log")};
    QCOMPARE(ConfigHandler::config().recentFiles, lastFive);
    ConfigHandler::addRecentFile(QStringLiteral("/logs/3.log"));
    QCOMPARE(ConfigHandler::config().recentFiles, lastFive);

    // Reading goes through the same rule: a stored list of six keeps the last five.
    ConfigHandler::config().recentFiles.prepend(QStringLiteral("/logs/1.log"));
    ConfigHandler().writeConfig();
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().recentFiles, lastFive);
}

void ConfigHandlerTest::shrunkenListsIgnoreStaleEntries()
{
    installSettings(fixturePath);
    {
        QSettings settings = userSettings();
        settings.setValue(QStringLiteral("Recently opened files/Recent files number"), 2);
        settings.setValue(QStringLiteral("Favorite events/Favorite events number"), 1);
    }
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().recentFiles, QStringList({QStringLiteral("/logs/a.log"), QStringLiteral("/logs/b.log.gz")}));
    QCOMPARE(ConfigHandler::config().favorites, std::set<QString>{QStringLiteral("zeta")});
    QVERIFY(ConfigHandler::isFavorite(QStringLiteral("zeta")));
    QVERIFY(!ConfigHandler::isFavorite(QStringLiteral("alpha")));
}

void ConfigHandlerTest::damagedCounts_data()
{
    QTest::addColumn<QVariant>("filterCount");
    QTest::addColumn<QVariant>("recentCount");
    QTest::addColumn<QVariant>("pageSize");
    QTest::addColumn<int>("filters");
    QTest::addColumn<int>("recentFiles");

    QTest::newRow("zero") << QVariant(0) << QVariant(0) << QVariant(0) << 0 << 0;
    QTest::newRow("negative") << QVariant(-3) << QVariant(-1) << QVariant(-5) << 0 << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("y")) << 0 << 0;
    // Counts beyond the stored entries neither hang nor invent empty entries.
    QTest::newRow("huge") << QVariant(std::numeric_limits<int>::max()) << QVariant(std::numeric_limits<int>::max()) << QVariant(7) << 2 << 3;
}

void ConfigHandlerTest::damagedCounts()
{
    QFETCH(QVariant, filterCount);
    QFETCH(QVariant, recentCount);
    QFETCH(QVariant, pageSize);
    QFETCH(int, filters);
    QFETCH(int, recentFiles);

    installSettings(fixturePath);
    {
        QSettings settings = userSettings();
        settings.setValue(QStringLiteral("Filters/Number of filters"), filterCount);
        settings.setValue(QStringLiteral("Recently opened files/Recent files number"), recentCount);
        settings.setValue(QStringLiteral("Application settings/Messages per page"), pageSize);
    }
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().filters.size(), filters);
    QCOMPARE(ConfigHandler::config().recentFiles.size(), recentFiles);
    // The page size is kept as read; the log tab clamps it.
    QCOMPARE(ConfigHandler::config().messagesPerPage, pageSize.toInt());
}

void ConfigHandlerTest::storeAndRemove()
{
    ConfigHandler::storeFilter(failedLogins());
    ConfigHandler::storeFilter(devices());
    FilterPack replacement = devices();
    replacement.name = failedLogins().name;
    ConfigHandler::storeFilter(replacement);

    const QList<FilterPack> &filters = ConfigHandler::config().filters;
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).name, failedLogins().name);
    QVERIFY(filters.at(0) == devices());
    QCOMPARE(filters.at(1).name, devices().name);

    QVERIFY(!ConfigHandler::removeFilter(QStringLiteral("failed logins")));
    QCOMPARE(filters.size(), 2);
    QVERIFY(ConfigHandler::removeFilter(failedLogins().name));
    QCOMPARE(filters.size(), 1);
    QCOMPARE(filters.at(0).name, devices().name);
}

void ConfigHandlerTest::removingFirstFilterLeavesStaleKeys()
{
    for (const QString &name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        FilterPack pack = devices();
        pack.name = name;
        ConfigHandler::storeFilter(pack);
    }
    ConfigHandler handler;
    handler.writeConfig();
    QVERIFY(ConfigHandler::removeFilter(QStringLiteral("one")));
    handler.writeConfig();

    {
        const QSettings settings = userSettings();
        QCOMPARE(settings.value(QStringLiteral("Filters/Number of filters")).toInt(), 2);
        QCOMPARE(settings.value(QStringLiteral("Filters/Name 0")).toString(), QStringLiteral("two"));
        QCOMPARE(settings.value(QStringLiteral("Filters/Name 1")).toString(), QStringLiteral("three"));
        QCOMPARE(settings.value(QStringLiteral("Filters/Name 2")).toString(), QStringLiteral("three"));
        QVERIFY(settings.contains(QStringLiteral("Filters/check_uid 2")));
    }
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    const QList<FilterPack> &filters = ConfigHandler::config().filters;
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).name, QStringLiteral("two"));
    QCOMPARE(filters.at(1).name, QStringLiteral("three"));
}

void ConfigHandlerTest::savedFilterRoundTrip()
{
    FilterPack original = failedLogins();
    FilterPack withLosses = devices();
    withLosses.eventTypes.append(QStringLiteral("No such type"));
    withLosses.parameterValues.insert(AuxParId::UnixTime, 1709277302);
    withLosses.priorities = {Event::Debug};
    withLosses.checkSearch = true;
    withLosses.search = QString::fromUtf8("пароль [x]");
    ConfigHandler::storeFilter(original);
    ConfigHandler::storeFilter(withLosses);
    ConfigHandler().writeConfig();
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();

    const QList<FilterPack> &filters = ConfigHandler::config().filters;
    QCOMPARE(filters.size(), 2);
    compareFilters(filters.at(0), original);

    // Unknown event types and hidden parameters are not stored.
    FilterPack expected = withLosses;
    expected.eventTypes.removeLast();
    expected.parameterValues.remove(AuxParId::UnixTime);
    compareFilters(filters.at(1), expected);
    QCOMPARE(filters.at(1).eventTypes, QStringList{QStringLiteral("Devices")});
}

void ConfigHandlerTest::longFavouriteListsKeepEveryEntry()
{
    QCOMPARE(ConfigHandler::entryKey(QStringLiteral("Recent file"), 0), QStringLiteral("Recent file") + QChar(0));
    QCOMPARE(ConfigHandler::entryKey(QStringLiteral("Recent file"), 65), QStringLiteral("Recent fileA"));

    // Past 256 entries the keys must not wrap around onto the first ones.
    std::set<QString> favourites;
    for (int i = 0; i < 300; ++i) {
        favourites.insert(QStringLiteral("id-%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    ConfigHandler::config().favorites = favourites;
    ConfigHandler().writeConfig();
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().favorites, favourites);

    const QSettings settings = userSettings();
    QCOMPARE(settings.value(ConfigHandler::entryKey(QStringLiteral("Favorite events/Favorite event"), 0)).toString(), QStringLiteral("id-000"));
}

KELV_FILTERS_TEST_MAIN(ConfigHandlerTest, "en_US.UTF-8")
#include "confighandlertest.moc"
