#include "ConfigHandler.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "SystemPaths.h"

#include <QDateTime>
#include <QSettings>

#include <algorithm>

namespace
{
const QString organisation = QStringLiteral("mirelko");
const QString application = QStringLiteral("kelv-event-viewer");

const QString groupMainWindow = QStringLiteral("MainWindow");
const QString groupVisibleColumns = QStringLiteral("Visible Columns");
const QString groupApplication = QStringLiteral("Application settings");
const QString groupRecent = QStringLiteral("Recently opened files");
const QString groupFavorites = QStringLiteral("Favorite events");
const QString groupFilters = QStringLiteral("Filters");
const QString groupFilterEventTypes = QStringLiteral("FilterEventTypes");

const QString keyRecentCount = QStringLiteral("Recent files number");
const QString keyRecentEntry = QStringLiteral("Recent file");
const QString keyFavoriteCount = QStringLiteral("Favorite events number");
const QString keyFavoriteEntry = QStringLiteral("Favorite event");
const QString keyFilterCount = QStringLiteral("Number of filters");

constexpr int defaultMessagesPerPage = 1000;

// Scalar fields of a saved filter, written in this order, each key followed by the index.
struct TextField {
    const char *key;
    QString FilterPack::*field;
};
const TextField textFields[] = {
    {"Name ", &FilterPack::name},
    {"ID ", &FilterPack::id},
    {"Type excludes ", &FilterPack::typeExcludes},
    {"Name contains ", &FilterPack::nameContains},
    {"Name excludes ", &FilterPack::nameExcludes},
    {"Search ", &FilterPack::search},
};

struct FlagField {
    const char *key;
    bool FilterPack::*field;
};
// The eleven enable flags in their stored order.
const FlagField flagFields[] = {
    {"Check from ", &FilterPack::checkFrom},
    {"Check to ", &FilterPack::checkTo},
    {"Check ID ", &FilterPack::checkId},
    {"Check event types ", &FilterPack::checkEventTypes},
    {"Check type excludes ", &FilterPack::checkTypeExcludes},
    {"Check name contains ", &FilterPack::checkNameContains},
    {"Check name excludes ", &FilterPack::checkNameExcludes},
    {"Check priorities ", &FilterPack::checkPriorities},
    {"Check search ", &FilterPack::checkSearch},
    {"Check case sensitive ", &FilterPack::caseSensitive},
    {"Check whole word ", &FilterPack::wholeWord},
};

QString textKey(const char *prefix, const QString &suffix)
{
    return QLatin1String(prefix) + suffix;
}

QString conditionKey(const QString &name, const QString &suffix)
{
    return name + QLatin1Char(' ') + suffix;
}

QString conditionCheckKey(const QString &name, const QString &suffix)
{
    return QLatin1String("check_") + conditionKey(name, suffix);
}

// A stored flag counts only when it reads back as the number 1 ("1" does, "true" does not).
bool isOne(const QSettings &settings, const QString &key)
{
    return settings.value(key, 0) == QVariant(1);
}

// Sorted so that the file does not change between runs with equal contents.
QStringList sortedEventTypeKeys()
{
    QStringList keys = Dictionary::instance().eventTypes().keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

QList<Event::Priority> sortedPriorities()
{
    QList<Event::Priority> priorities = Dictionary::instance().priorityNames().keys();
    std::sort(priorities.begin(), priorities.end());
    return priorities;
}

// Clamps a stored count: corrupt or hand-edited files must not make reading loop for ages.
int listCount(const QSettings &settings, const QString &key)
{
    return std::clamp(settings.value(key, 0).toInt(), 0, ConfigHandler::maxListEntries);
}

FilterPack readFilter(QSettings &settings, int index)
{
    const QString suffix = QString::number(index);
    const AuxParRegistry &registry = AuxParRegistry::instance();
    const Dictionary &dictionary = Dictionary::instance();

    FilterPack pack;
    for (const auto &field : textFields) {
        pack.*field.field = settings.value(textKey(field.key, suffix)).toString();
    }
    pack.from = settings.value(textKey("From ", suffix)).toDateTime();
    pack.to = settings.value(textKey("To ", suffix)).toDateTime();

    settings.beginGroup(groupFilterEventTypes);
    for (const QString &key : sortedEventTypeKeys()) {
        if (isOne(settings, key + suffix)) {
            pack.eventTypes.append(dictionary.eventTypeTitle(key));
        }
    }
    settings.endGroup();
    for (const Event::Priority priority : sortedPriorities()) {
        if (isOne(settings, dictionary.priorityName(priority) + suffix)) {
            pack.priorities.append(priority);
        }
    }

    for (const auto &flag : flagFields) {
        pack.*flag.field = settings.value(textKey(flag.key, suffix)).toBool();
    }

    for (const int id : registry.ids()) {
        const AuxPar *prototype = registry.prototype(id);
        if (!prototype || !AuxParRegistry::isFilterable(id)) {
            continue;
        }
        const QString key = prototype->key();
        if (settings.value(conditionCheckKey(key, suffix)).toBool()) {
            pack.parameterValues.insert(id, settings.value(conditionKey(key, suffix)));
        }
    }
    for (const ParameterGroup *group : registry.groups()) {
        if (settings.value(conditionCheckKey(group->title, suffix)).toBool()) {
            pack.groupValues.insert(GroupKey(group), settings.value(conditionKey(group->title, suffix)));
        }
    }
    return pack;
}

void writeFilter(QSettings &settings, const FilterPack &pack, int index)
{
    const QString suffix = QString::number(index);
    const AuxParRegistry &registry = AuxParRegistry::instance();
    const Dictionary &dictionary = Dictionary::instance();

    // Key order follows the order in which the fields have always been written.
    settings.setValue(textKey("Name ", suffix), pack.name);
    settings.setValue(textKey("From ", suffix), pack.from);
    settings.setValue(textKey("To ", suffix), pack.to);
    for (const auto &field : textFields) {
        if (field.field != &FilterPack::name) {
            settings.setValue(textKey(field.key, suffix), pack.*field.field);
        }
    }

    settings.beginGroup(groupFilterEventTypes);
    for (const QString &key : sortedEventTypeKeys()) {
        settings.setValue(key + suffix, pack.eventTypes.contains(dictionary.eventTypeTitle(key)) ? 1 : 0);
    }
    settings.endGroup();
    for (const Event::Priority priority : sortedPriorities()) {
        settings.setValue(dictionary.priorityName(priority) + suffix, pack.priorities.contains(priority) ? 1 : 0);
    }

    for (const auto &flag : flagFields) {
        settings.setValue(textKey(flag.key, suffix), pack.*flag.field);
    }

    for (const int id : registry.ids()) {
        const AuxPar *prototype = registry.prototype(id);
        if (!prototype || !AuxParRegistry::isFilterable(id)) {
            continue;
        }
        const QString key = prototype->key();
        const auto found = pack.parameterValues.constFind(id);
        const bool present = found != pack.parameterValues.cend();
        settings.setValue(conditionCheckKey(key, suffix), present);
        settings.setValue(conditionKey(key, suffix), present ? found.value() : QVariant());
    }
    for (const ParameterGroup *group : registry.groups()) {
        const auto found = pack.groupValues.constFind(GroupKey(group));
        const bool present = found != pack.groupValues.cend();
        settings.setValue(conditionCheckKey(group->title, suffix), present);
        settings.setValue(conditionKey(group->title, suffix), present ? found.value() : QVariant());
    }
}
}

ConfigHandler::ConfigHandler(QObject *parent)
    : QObject(parent)
{
}

ConfigHandler::~ConfigHandler() = default;

ConfigHandler::Config &ConfigHandler::config()
{
    static Config record;
    return record;
}

QString ConfigHandler::entryKey(const QString &prefix, int index)
{
    // Indices below 256 give the historic 8-bit keys; larger ones continue with the
    // next code points instead of wrapping around onto earlier entries.
    return prefix + QChar(static_cast<ushort>(std::clamp(index, 0, maxListEntries - 1)));
}

void ConfigHandler::readConfig()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    readFrom(settings);
}

void ConfigHandler::readFrom(QSettings &settings)
{
    Config &record = config();
    record = Config();
    const AuxParRegistry &registry = AuxParRegistry::instance();

    settings.beginGroup(groupMainWindow);
    record.geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    record.state = settings.value(QStringLiteral("State")).toByteArray();
    record.maximized = settings.value(QStringLiteral("Maximized"), false).toBool();
    record.pos = settings.value(QStringLiteral("Pos"), QPoint()).toPoint();
    record.size = settings.value(QStringLiteral("Size"), QSize()).toSize();
    settings.endGroup();

    settings.beginGroup(groupVisibleColumns);
    for (const int id : registry.ids()) {
        const AuxPar *prototype = registry.prototype(id);
        if (prototype && isOne(settings, prototype->key())) {
            record.visibleParameters.append(id);
        }
    }
    for (const ParameterGroup *group : registry.groups()) {
        if (isOne(settings, group->title)) {
            record.visibleGroups.append(group);
        }
    }
    settings.endGroup();

    settings.beginGroup(groupApplication);
    record.mainLogPath = settings.value(QStringLiteral("Main log path"), SystemPaths::mainLog()).toString();
    record.messagesPerPage = settings.value(QStringLiteral("Messages per page"), defaultMessagesPerPage).toInt();
    settings.endGroup();

    // Entries missing below a stored count read as empty text; they name no file or ID
    // and are skipped rather than listed as blank items.
    settings.beginGroup(groupRecent);
    const int recentCount = listCount(settings, keyRecentCount);
    for (int i = 0; i < recentCount; ++i) {
        const QString path = settings.value(entryKey(keyRecentEntry, i)).toString();
        if (!path.isEmpty()) {
            addRecentFile(path);
        }
    }
    settings.endGroup();

    settings.beginGroup(groupFavorites);
    const int favoriteCount = listCount(settings, keyFavoriteCount);
    for (int i = 0; i < favoriteCount; ++i) {
        const QString id = settings.value(entryKey(keyFavoriteEntry, i)).toString();
        if (!id.isEmpty()) {
            record.favorites.insert(id);
        }
    }
    settings.endGroup();

    settings.beginGroup(groupFilters);
    const int filterCount = settings.value(keyFilterCount, 0).toInt();
    for (int i = 0; i < filterCount; ++i) {
        // Every saved filter has its name key; a count beyond the last one is damage
        // (or a hand edit) and must not conjure up unnamed filters.
        if (!settings.contains(textKey("Name ", QString::number(i)))) {
            break;
        }
        record.filters.append(readFilter(settings, i));
    }
    settings.endGroup();
}

void ConfigHandler::writeConfig()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    writeTo(settings);
    settings.sync();
    Q_EMIT configWritten();
}

void ConfigHandler::writeTo(QSettings &settings)
{
    const Config &record = config();
    const AuxParRegistry &registry = AuxParRegistry::instance();

    settings.beginGroup(groupMainWindow);
    settings.setValue(QStringLiteral("Geometry"), record.geometry);
    settings.setValue(QStringLiteral("State"), record.state);
    settings.setValue(QStringLiteral("Maximized"), record.maximized);
    settings.setValue(QStringLiteral("Pos"), record.pos);
    settings.setValue(QStringLiteral("Size"), record.size);
    settings.endGroup();

    settings.beginGroup(groupVisibleColumns);
    for (const int id : registry.ids()) {
        if (const AuxPar *prototype = registry.prototype(id)) {
            settings.setValue(prototype->key(), record.visibleParameters.contains(id) ? 1 : 0);
        }
    }
    for (const ParameterGroup *group : registry.groups()) {
        const bool visible = std::any_of(record.visibleGroups.cbegin(), record.visibleGroups.cend(), [group](const ParameterGroup *shown) {
            return shown && shown->title == group->title;
        });
        settings.setValue(group->title, visible ? 1 : 0);
    }
    settings.endGroup();

    settings.beginGroup(groupApplication);
    settings.setValue(QStringLiteral("Main log path"), record.mainLogPath);
    settings.setValue(QStringLiteral("Messages per page"), record.messagesPerPage);
    settings.endGroup();

    settings.beginGroup(groupRecent);
    const int recentCount = std::min<int>(record.recentFiles.size(), maxListEntries);
    settings.setValue(keyRecentCount, recentCount);
    for (int i = 0; i < recentCount; ++i) {
        settings.setValue(entryKey(keyRecentEntry, i), record.recentFiles.at(i));
    }
    settings.endGroup();

    settings.beginGroup(groupFavorites);
    const int favoriteCount = static_cast<int>(std::min<size_t>(record.favorites.size(), maxListEntries));
    settings.setValue(keyFavoriteCount, favoriteCount);
    int index = 0;
    for (auto it = record.favorites.cbegin(); index < favoriteCount; ++it, ++index) {
        settings.setValue(entryKey(keyFavoriteEntry, index), *it);
    }
    settings.endGroup();

    settings.beginGroup(groupFilters);
    settings.setValue(keyFilterCount, record.filters.size());
    for (int i = 0; i < record.filters.size(); ++i) {
        writeFilter(settings, record.filters.at(i), i);
    }
    settings.endGroup();
}

void ConfigHandler::addRecentFile(const QString &path)
{
    QStringList &files = config().recentFiles;
    if (files.contains(path)) {
        return;
    }
    while (files.size() >= maxRecentFiles) {
        files.removeFirst();
    }
    files.append(path);
}

bool ConfigHandler::isFavorite(const QString &id)
{
    return config().favorites.count(id) > 0;
}

void ConfigHandler::storeFilter(const FilterPack &pack)
{
    QList<FilterPack> &filters = config().filters;
    for (FilterPack &stored : filters) {
        if (stored.name == pack.name) {
            stored = pack;
            return;
        }
    }
    filters.append(pack);
}

bool ConfigHandler::removeFilter(const QString &name)
{
    QList<FilterPack> &filters = config().filters;
    for (int i = 0; i < filters.size(); ++i) {
        if (filters.at(i).name == name) {
            filters.removeAt(i);
            return true;
        }
    }
    return false;
}
