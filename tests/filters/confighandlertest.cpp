/*
 * Tests ConfigHandler's reading and writing of the user's settings file. Before each test, init
 * deletes the file and resets the static Config. The test then installs the fixture, or writes a
 * file by hand, and calls readConfig. It works on ConfigHandler::config() and the static store and
 * remove calls, then checks the outcome with writeConfig and a fresh readConfig, or by reading the
 * file through QSettings or as raw text. failedLogins, devices and fixtureRecord give the filters
 * and the whole record the fixture file holds.
 */
#include "ConfigHandler.h"
#include "AuxParRegistry.h"
#include "FiltersTestMain.h"
#include "SystemPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace
{
const QString fixturePath = QStringLiteral(KELV_TEST_DATA "/filters/settings/kelv-event-viewer.conf");

// The same user-scope settings the program uses, found by organisation and application name. Its
// file lies under the XDG_CONFIG_HOME that main points at a temporary directory.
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
    // Each call adds one second, so every installed file gets a later modification time than the
    // one before, even within the same second.
    static int generation = 0;
    const QString target = userSettingsPath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy will not overwrite an existing file, so the old one is removed first.
    QFile::remove(target);
    QVERIFY(QFile::copy(source, target));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The owner needs write permission on the copy so the handler can write it back.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(++generation), QFileDevice::FileModificationTime));
}

void removeSettings()
{
    QFile::remove(userSettingsPath());
    // Clearing and syncing through QSettings as well leaves no keys from the previous test.
    QSettings settings = userSettings();
    settings.clear();
    settings.sync();
}

// The result points at the registry's own definition for that title, or is null when no group has
// it.
const ParameterGroup *group(const char *title)
{
    return AuxParRegistry::instance().groupByTitle(QString::fromUtf8(title));
}

// A filter with every check on and values of several types: an integer, strings, a bool, dates and
// a group value.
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

// Covers the exclusion fields, case sensitivity and an empty-string parameter value that has to
// stay present after reading.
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
    // The explicit length of 11 keeps the NUL inside the array.
    record.state = QByteArray("state\0bytes", 11);
    record.maximized = true;
    record.showTimeline = false;
    record.timelineLogScale = true;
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
        // The group's title is the failure message.
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key().group->title));
        QCOMPARE(actual.value(it.key()), it.value());
        // Keys point at the registry's own definitions.
        QCOMPARE(actual.find(it.key()).key().group, group(qPrintable(it.key().group->title)));
    }
}

// Name first for a readable failure, then == in both operand orders, then the group values with
// their pointer check.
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
    void settingsPathIsQSettingsOwn();
    void mainLogPathWrittenOnlyOnceSet_data();
    void mainLogPathWrittenOnlyOnceSet();
    void onlyChangedFiltersAreWritten();
    void anotherWriterMakesAWholeWrite();
    void closingWithManySavedFilters();
};

// Runs before every test, so each one starts as on a first start: no file and a default record.
void ConfigHandlerTest::init()
{
    removeSettings();
    ConfigHandler::config() = ConfigHandler::Config();
}

void ConfigHandlerTest::firstStart()
{
    ConfigHandler::readConfig();
    const ConfigHandler::Config &record = ConfigHandler::config();
    // With no file, the main log path comes from SystemPaths, which lies under the root the main
    // macro sets.
    QCOMPARE(record.mainLogPath, SystemPaths::mainLog());
    QVERIFY(record.mainLogPath.endsWith(QLatin1String("/tavrel/log/orvan/events")));
    // 1000 messages per page is the value when the key is absent.
    QCOMPARE(record.messagesPerPage, 1000);
    QVERIFY(record.recentFiles.isEmpty());
    QVERIFY(record.favorites.empty());
    QVERIFY(record.filters.isEmpty());
    QVERIFY(record.visibleParameters.isEmpty());
    QVERIFY(record.visibleGroups.isEmpty());
    QVERIFY(!record.size.isValid());
    QCOMPARE(record.pos, QPoint(0, 0));
    QVERIFY(!record.maximized);
    QVERIFY(record.showTimeline);
    QVERIFY(!record.timelineLogScale);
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
    QCOMPARE(record.showTimeline, expected.showTimeline);
    QCOMPARE(record.timelineLogScale, expected.timelineLogScale);
    QCOMPARE(record.pos, expected.pos);
    QCOMPARE(record.size, expected.size);
    // "uid" is stored as "true", which does not count as shown.
    QCOMPARE(record.visibleParameters, expected.visibleParameters);
    QCOMPARE(record.visibleGroups, expected.visibleGroups);
    QCOMPARE(record.mainLogPath, expected.mainLogPath);
    QCOMPARE(record.messagesPerPage, expected.messagesPerPage);
    QCOMPARE(record.recentFiles, expected.recentFiles);
    QCOMPARE(record.favorites, expected.favorites);

    // The fixture holds two filters in the order failedLogins, then devices.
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
    // configWritten is emitted once for each writeConfig.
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
    // The same key count means no key was added or dropped.
    QCOMPARE(rewritten.allKeys().size(), fixture.allKeys().size());
    for (const QString &key : fixture.allKeys()) {
        QVERIFY2(rewritten.contains(key), qPrintable(key));
        // Keys not listed in changed are expected with the fixture's own value.
        const QVariant expected = changed.value(key, fixture.value(key));
        QVERIFY2(rewritten.value(key) == expected, qPrintable(key));
    }
}

void ConfigHandlerTest::recentFiles()
{
    // Six adds keep the last five, and the oldest, 1.log, is dropped.
    for (int i = 1; i <= 6; ++i) {
        ConfigHandler::addRecentFile(QStringLiteral("/logs/%1.log").arg(i));
    }
    const QStringList lastFive{QStringLiteral("/logs/2.log"),
                               QStringLiteral("/logs/3.log"),
                               QStringLiteral("/logs/4.log"),
                               QStringLiteral("/logs/5.log"),
                               QStringLiteral("/logs/6.log")};
    QCOMPARE(ConfigHandler::config().recentFiles, lastFive);
    // Adding a path that is already listed leaves the list and its order as they were.
    ConfigHandler::addRecentFile(QStringLiteral("/logs/3.log"));
    QCOMPARE(ConfigHandler::config().recentFiles, lastFive);

    // Reading goes through the same rule: a stored list of six keeps the last five.
    ConfigHandler::config().recentFiles.prepend(QStringLiteral("/logs/1.log"));
    // writeConfig writes from the static record, so a temporary handler is enough.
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
        // With a favourites count of one, only entry 0 is read, and in the fixture that is "zeta".
        // "alpha" sits at a later index and is ignored although it is still in the file.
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

    // Each row gives the filter count, recent count and page size to store, then the filter and
    // recent-file counts expected. The fixture holds 2 filters and 3 recent files.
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
    // replacement carries devices' contents under failedLogins' name. Storing it replaces that
    // filter in place and keeps its index, so the count stays 2.
    ConfigHandler::storeFilter(replacement);

    const QList<FilterPack> &filters = ConfigHandler::config().filters;
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).name, failedLogins().name);
    QVERIFY(filters.at(0) == devices());
    QCOMPARE(filters.at(1).name, devices().name);

    // Names match case-sensitively, so "failed logins" removes nothing.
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
    // The first write puts the three filters at indices 0 to 2.
    handler.writeConfig();
    QVERIFY(ConfigHandler::removeFilter(QStringLiteral("one")));
    // After "one" is removed, the second write leaves the count at 2 with the survivors at 0 and
    // 1. Index 2 still holds "three" and its keys from the first write.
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
    // Reading follows the stored count, so the stale index 2 does not come back.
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
    // UnixTime is one of the parameters that are not stored.
    withLosses.parameterValues.insert(AuxParId::UnixTime, 1709277302);
    withLosses.priorities = {Event::Debug};
    withLosses.checkSearch = true;
    // Non-ASCII letters and brackets in the search text have to survive the file's encoding.
    withLosses.search = QString::fromUtf8("пароль [x]");
    ConfigHandler::storeFilter(original);
    ConfigHandler::storeFilter(withLosses);
    ConfigHandler().writeConfig();
    // Resetting the record first means the checks see only what was read back from the file.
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
    // entryKey appends the index as one character code, so 0 gives QChar(0) and 65 gives 'A'.
    QCOMPARE(ConfigHandler::entryKey(QStringLiteral("Recent file"), 0), QStringLiteral("Recent file") + QChar(0));
    QCOMPARE(ConfigHandler::entryKey(QStringLiteral("Recent file"), 65), QStringLiteral("Recent fileA"));

    // Past 256 entries the keys must not wrap around onto the first ones.
    std::set<QString> favourites;
    // 300 ids, id-000 to id-299, zero-padded so the set's text order matches numeric order.
    for (int i = 0; i < 300; ++i) {
        favourites.insert(QStringLiteral("id-%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    ConfigHandler::config().favorites = favourites;
    ConfigHandler().writeConfig();
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().favorites, favourites);

    const QSettings settings = userSettings();
    // The smallest id is at entry 0, so the favourites are written in set order from index 0.
    QCOMPARE(settings.value(ConfigHandler::entryKey(QStringLiteral("Favorite events/Favorite event"), 0)).toString(), QStringLiteral("id-000"));
}

namespace
{
// A settings file as an earlier installation may hold it: saved filters with only some of
// their keys, in the file's own format.
void writeCompactFilters(const QString &path, int count, const QByteArray &extra = {})
{
    // Keys are in QSettings' INI encoding, with spaces as %20. Each filter has only a name, an ID
    // and its ID check.
    QByteArray text = "[MainWindow]\nPos=@Point(1 2)\n\n[Filters]\nNumber%20of%20filters=" + QByteArray::number(count) + "\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "Name%20" + n + "=filter " + n + "\nID%20" + n + "=id" + n + "\nCheck%20ID%20" + n + "=true\n";
    }
    text += extra;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate drops anything left from a longer earlier file.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

QByteArray fileText()
{
    QFile file(userSettingsPath());
    // Empty when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

void ConfigHandlerTest::settingsPathIsQSettingsOwn()
{
    // The handler finds the file without opening it through QSettings; both must agree.
    ConfigHandler::config().pos = QPoint(7, 8);
    ConfigHandler().writeConfig();
    QVERIFY(QFile::exists(userSettingsPath()));
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/Pos")).toPoint(), QPoint(7, 8));
}

void ConfigHandlerTest::mainLogPathWrittenOnlyOnceSet_data()
{
    QTest::addColumn<QString>("stored"); // in the file before the run; empty: absent
    QTest::addColumn<QString>("chosen"); // by the user during the run; empty: nothing
    QTest::addColumn<QString>("written"); // in the file after the run; empty: absent

    const QString custom = QStringLiteral("/var/log/custom/events");
    // The default belongs to this run's system root: another root must find its own.
    QTest::newRow("default, never chosen") << QString() << QString() << QString();
    QTest::newRow("stored path kept") << custom << QString() << custom;
    QTest::newRow("chosen path") << QString() << custom << custom;
    QTest::newRow("default chosen on purpose") << QString() << SystemPaths::mainLog() << SystemPaths::mainLog();
    QTest::newRow("stored path replaced") << custom << QStringLiteral("/srv/events") << QStringLiteral("/srv/events");
}

void ConfigHandlerTest::mainLogPathWrittenOnlyOnceSet()
{
    QFETCH(QString, stored);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    const QString key = QStringLiteral("Application settings/Main log path");
    // The stored path is in the file before readConfig sees it.
    if (!stored.isEmpty())
        userSettings().setValue(key, stored);
    ConfigHandler::readConfig();
    if (!chosen.isEmpty())
        ConfigHandler::setMainLogPath(chosen);
    // When written is empty, the key has to be absent from the file, not present with an empty
    // value.
    ConfigHandler().writeConfig();

    const QSettings file(userSettingsPath(), QSettings::IniFormat);
    QCOMPARE(file.contains(key), !written.isEmpty());
    QCOMPARE(file.value(key).toString(), written);
    // Everything else of the group is written as before.
    QCOMPARE(file.value(QStringLiteral("Application settings/Messages per page")).toInt(), 1000);
}

void ConfigHandlerTest::onlyChangedFiltersAreWritten()
{
    // Three compact filters plus a section the handler does not know, which has to survive.
    writeCompactFilters(userSettingsPath(), 3, "\n[Unknown]\nkept=1\n");
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().filters.size(), 3);
    ConfigHandler handler;
    QSignalSpy written(&handler, &ConfigHandler::configWritten);

    // Closing: the window's keys are written, the saved filters keep their lines.
    ConfigHandler::config().pos = QPoint(30, 40);
    handler.writeConfig();
    QCOMPARE(written.count(), 1);
    QByteArray text = fileText();
    // Keys that a full filter record carries are missing, so the compact filter lines were left as
    // read.
    QVERIFY(!text.contains("check_pid"));
    QVERIFY(!text.contains("FilterEventTypes"));
    QVERIFY(text.contains("[Unknown]\nkept=1"));
    QCOMPARE(userSettings().value(QStringLiteral("MainWindow/Pos")).toPoint(), QPoint(30, 40));
    QCOMPARE(userSettings().value(QStringLiteral("Application settings/Messages per page")).toInt(), 1000);

    // Saving one filter writes that one, under its own index.
    FilterPack second = ConfigHandler::config().filters.at(1);
    second.id = QStringLiteral("changed");
    // A filter with an existing name replaces filter 1, and the next write writes only that index.
    ConfigHandler::storeFilter(second);
    handler.writeConfig();
    text = fileText();
    QVERIFY(text.contains("check_pid%201="));
    QVERIFY(!text.contains("check_pid%200="));
    QVERIFY(!text.contains("check_pid%202="));
    // The ID key of index 1 appears once, so its old line was replaced rather than doubled.
    QCOMPARE(text.count("\nID%201="), 1);

    // A new filter is appended with its count; deleting the first moves the others down.
    FilterPack added = second;
    added.name = QStringLiteral("added");
    ConfigHandler::storeFilter(added);
    handler.writeConfig();
    QVERIFY(ConfigHandler::removeFilter(QStringLiteral("filter 0")));
    handler.writeConfig();
    // Four writes in all emit four signals.
    QCOMPARE(written.count(), 4);

    const QList<FilterPack> expected = ConfigHandler::config().filters;
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    const QList<FilterPack> &reread = ConfigHandler::config().filters;
    QCOMPARE(reread.size(), 3);
    for (int i = 0; i < reread.size(); ++i) {
        compareFilters(reread.at(i), expected.at(i));
    }
    // After filter 0 is removed, the changed filter moves to index 0 and the added one sits at
    // index 2.
    QCOMPARE(reread.at(0).id, QStringLiteral("changed"));
    QCOMPARE(reread.at(2).name, QStringLiteral("added"));
    QCOMPARE(ConfigHandler::config().pos, QPoint(30, 40));
}

void ConfigHandlerTest::anotherWriterMakesAWholeWrite()
{
    ConfigHandler::storeFilter(failedLogins());
    ConfigHandler::storeFilter(devices());
    ConfigHandler handler;
    handler.writeConfig();
    {
        // Another instance of the program, or the user, rewrites the file meanwhile.
        QSettings other = userSettings();
        other.remove(QStringLiteral("Filters"));
        other.sync();
    }
    QVERIFY(QFile::setPermissions(userSettingsPath(), QFile::ReadOwner | QFile::WriteOwner));
    QFile touched(userSettingsPath());
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // A modification time a minute ahead shows the file changed after the handler's last write.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();

    // With the file changed by someone else, this write has to restore both filters although
    // neither was changed through the handler.
    handler.writeConfig();
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().filters.size(), 2);
    compareFilters(ConfigHandler::config().filters.at(1), devices());
}

void ConfigHandlerTest::closingWithManySavedFilters()
{
    // 10,000 saved filters with every key, as this program writes them: the file is tens
    // of MB. Made by copying the lines of one written filter.
    ConfigHandler::storeFilter(failedLogins());
    ConfigHandler().writeConfig();
    const QByteArray one = fileText();
    // Adding 10 skips the 10 characters of "[Filters]\n".
    const int start = one.indexOf("[Filters]\n") + 10;
    // The section ends at the first blank line after it.
    const int end = one.indexOf("\n\n", start);
    QVERIFY(start > 10 && end > start);
    QByteArrayList filterLines;
    for (const QByteArray &line : one.mid(start, end - start).split('\n')) {
        // The count line is left out of the copied lines and written once with the new count.
        if (!line.startsWith("Number%20of%20filters")) {
            filterLines.append(line);
        }
    }
    const int count = 10000;
    QByteArray text = one.left(start) + "Number%20of%20filters=" + QByteArray::number(count) + "\n";
    // Reserves about 60 bytes per key line, so the buffer of tens of MB does not keep regrowing.
    text.reserve(int(filterLines.size()) * 60 * count);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        for (const QByteArray &line : std::as_const(filterLines)) {
            const int equals = line.indexOf('=');
            // Every key of a filter ends with its index, 0 in the copied lines.
            QVERIFY(equals > 0 && line.at(equals - 1) == '0');
            // The trailing 0 before '=' becomes the index: "Name%200=Failed logins" becomes
            // "Name%2017=Failed logins" for copy 17.
            text += line.left(equals - 1) + n + line.mid(equals) + '\n';
        }
    }
    // Appends everything after the filters section unchanged.
    text += one.mid(end);
    {
        QFile file(userSettingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), qint64(text.size()));
    }
    ConfigHandler::config() = ConfigHandler::Config();
    ConfigHandler::readConfig();
    QCOMPARE(ConfigHandler::config().filters.size(), count);
    const qint64 sizeBefore = QFileInfo(userSettingsPath()).size();

    ConfigHandler::config().geometry = QByteArray("new geometry");
    ConfigHandler::config().size = QSize(1024, 768);
    QElapsedTimer timer;
    const std::clock_t cpuStart = std::clock();
    timer.start();
    ConfigHandler().writeConfig();
    const qint64 elapsed = timer.elapsed();
    // Processor time in milliseconds, from clock ticks divided by CLOCKS_PER_SEC.
    const double cpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    qInfo("writing the settings with %d saved filters took %lld ms, %.0f ms of processor time (%lld bytes)", count, elapsed, cpu, sizeBefore);
    // The file grows by under 100 bytes, since only the geometry and size changed.
    QVERIFY(QFileInfo(userSettingsPath()).size() - sizeBefore < 100);
    // The saved filters were not written again: their section stands byte for byte.
    QFile after(userSettingsPath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray afterText = after.readAll();
    // Takes the text from "[Filters]" up to the next line that starts with '[', or to the end of
    // the file.
    const auto filtersSection = [](const QByteArray &ini) {
        const int begin = ini.indexOf("[Filters]");
        const int end = ini.indexOf("\n[", begin);
        return ini.mid(begin, end < 0 ? -1 : end - begin);
    };
    QVERIFY(!filtersSection(text).isEmpty());
    QCOMPARE(filtersSection(afterText), filtersSection(text));

    const QSettings settings = userSettings();
    QCOMPARE(settings.value(QStringLiteral("MainWindow/Size")).toSize(), QSize(1024, 768));
    QCOMPARE(settings.value(QStringLiteral("Filters/Number of filters")).toInt(), count);
    // The last copy, index 9999, carries failedLogins' name.
    QCOMPARE(settings.value(QStringLiteral("Filters/Name 9999")).toString(), failedLogins().name);
}

// Runs the tests in English, with the environment set before the application object exists.
KELV_FILTERS_TEST_MAIN(ConfigHandlerTest, "en_US.UTF-8")
#include "confighandlertest.moc"
