#include "ConfigHandler.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "SystemPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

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
const QString keyMainLogPath = QStringLiteral("Main log path");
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

// Everything but the saved filters: small, and written on every writeConfig().
void writeSmallGroups(QSettings &settings, const ConfigHandler::Config &record)
{
    const AuxParRegistry &registry = AuxParRegistry::instance();

    settings.beginGroup(groupMainWindow);
    settings.setValue(QStringLiteral("Geometry"), record.geometry);
    settings.setValue(QStringLiteral("State"), record.state);
    settings.setValue(QStringLiteral("Maximized"), record.maximized);
    settings.setValue(QStringLiteral("Show timeline"), record.showTimeline);
    settings.setValue(QStringLiteral("Timeline logarithmic scale"), record.timelineLogScale);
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
    // The default depends on the system root of this run; storing it would pin it.
    if (record.mainLogPathSet || record.mainLogPath != SystemPaths::mainLog())
        settings.setValue(keyMainLogPath, record.mainLogPath);
    settings.setValue(QStringLiteral("Messages per page"), record.messagesPerPage);
    settings.endGroup();

    settings.beginGroup(groupRecent);
    const int recentCount = std::min<int>(record.recentFiles.size(), ConfigHandler::maxListEntries);
    settings.setValue(keyRecentCount, recentCount);
    for (int i = 0; i < recentCount; ++i) {
        settings.setValue(ConfigHandler::entryKey(keyRecentEntry, i), record.recentFiles.at(i));
    }
    settings.endGroup();

    settings.beginGroup(groupFavorites);
    const int favoriteCount = static_cast<int>(std::min<size_t>(record.favorites.size(), ConfigHandler::maxListEntries));
    settings.setValue(keyFavoriteCount, favoriteCount);
    int index = 0;
    for (auto it = record.favorites.cbegin(); index < favoriteCount; ++it, ++index) {
        settings.setValue(ConfigHandler::entryKey(keyFavoriteEntry, index), *it);
    }
    settings.endGroup();
}

// The saved filters at the given positions, and their number.
void writeFilters(QSettings &settings, const QList<FilterPack> &filters, const QList<int> &positions)
{
    settings.beginGroup(groupFilters);
    settings.setValue(keyFilterCount, filters.size());
    for (const int i : positions) {
        writeFilter(settings, filters.at(i), i);
    }
    settings.endGroup();
}

// Whether two packs are stored alike (every field, in order).
bool storedAlike(const FilterPack &a, const FilterPack &b)
{
    for (const auto &field : textFields) {
        if (a.*field.field != b.*field.field) {
            return false;
        }
    }
    for (const auto &flag : flagFields) {
        if (a.*flag.field != b.*flag.field) {
            return false;
        }
    }
    return a.from == b.from && a.to == b.to && a.eventTypes == b.eventTypes && a.priorities == b.priorities && a.parameterValues == b.parameterValues
        && a.groupValues == b.groupValues;
}

// What the user's settings file is known to hold of the saved filters: the list as last
// read or written, with the file's size and time then. A change by anyone else voids it,
// and the next write is a whole one.
struct StoredState {
    QString path;
    QList<FilterPack> filters;
    qint64 size = -1;
    QDateTime modified;
    bool known = false;
};

StoredState &storedState()
{
    static StoredState state;
    return state;
}

// The file QSettings uses for the native user scope, found without opening it: opening
// parses the whole file, and with thousands of saved filters that alone takes long.
QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organisation + QLatin1Char('/') + application
        + QLatin1String(".conf");
}

void rememberFile(const QString &path, const QList<FilterPack> &filters)
{
    const QFileInfo info(path);
    StoredState &state = storedState();
    state.path = path;
    state.filters = filters;
    state.size = info.size();
    state.modified = info.lastModified();
    state.known = info.exists();
}

bool fileAsRemembered(const QString &path)
{
    const StoredState &state = storedState();
    const QFileInfo info(path);
    return state.known && state.path == path && info.exists() && info.size() == state.size && info.lastModified() == state.modified;
}

// One section of an INI text: its header line and its "key=value" lines.
struct IniSection {
    QByteArray header;
    QByteArrayList lines;
    QHash<QByteArray, int> keys; // key -> index in lines
};

// The key of a "key=value" line, as a view into line (valid while line is); empty for
// other lines.
QByteArray iniKey(const QByteArray &line)
{
    const int equals = line.indexOf('=');
    if (equals <= 0) {
        return {};
    }
    int begin = 0;
    int end = equals;
    while (begin < end && (line.at(begin) == ' ' || line.at(begin) == '\t')) {
        ++begin;
    }
    while (end > begin && (line.at(end - 1) == ' ' || line.at(end - 1) == '\t')) {
        --end;
    }
    return QByteArray::fromRawData(line.constData() + begin, end - begin);
}

QList<IniSection> iniSections(const QByteArray &text)
{
    QList<IniSection> sections;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.startsWith('[')) {
            sections.append({line.trimmed(), {}, {}});
        } else if (!sections.isEmpty() && !iniKey(line).isEmpty()) {
            IniSection &section = sections.last();
            section.lines.append(line);
            section.keys.insert(QByteArray(iniKey(section.lines.last())), int(section.lines.size()) - 1);
        }
    }
    return sections;
}

// Sets in the INI file at path every key that update (an INI text of QSettings' own
// making) holds, line for line; every other line of the file stays as it is. The file is
// replaced as a whole, safely. Its time is made to differ from the remembered one, so
// that QSettings' cache of it cannot take the new contents for the old.
bool mergeIniFile(const QString &path, const QByteArray &update)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = in.readAll();
    in.close();

    const QList<IniSection> sections = iniSections(update);
    QHash<QByteArray, int> wanted; // header -> section
    for (int i = 0; i < sections.size(); ++i) {
        wanted.insert(sections.at(i).header, i);
    }
    std::vector<bool> present(size_t(sections.size()), false);

    // Only the lines of the sections being written are looked at; the rest of the file
    // (above all the saved filters) is copied as it stands.
    const auto lineEnd = [&](int from) {
        const int end = text.indexOf('\n', from);
        return end < 0 ? int(text.size()) : end;
    };
    const auto view = [&](int from, int to) {
        if (to > from && text.at(to - 1) == '\r') {
            --to;
        }
        return QByteArray::fromRawData(text.constData() + from, to - from);
    };
    const int size = int(text.size());
    // The start of the first line at or after the line start from that begins with '['.
    const auto nextHeader = [&](int from) {
        if (from == 0 && text.startsWith('[')) {
            return 0;
        }
        const int found = text.indexOf("\n[", from > 0 ? from - 1 : 0);
        return found < 0 ? size : found + 1;
    };
    QByteArray out;
    out.reserve(size + update.size() + 16);
    int header = nextHeader(0);
    out.append(text.constData(), header);
    while (header < size) {
        const int headerEnd = lineEnd(header);
        const int next = headerEnd < size ? nextHeader(headerEnd + 1) : size;
        const auto section = wanted.constFind(view(header, headerEnd).trimmed());
        // A section named twice takes its keys where it first stands.
        if (section == wanted.cend() || present[size_t(section.value())]) {
            out.append(text.constData() + header, next - header);
            header = next;
            continue;
        }
        const IniSection &changes = sections.at(section.value());
        present[size_t(section.value())] = true;
        out.append(text.constData() + header, headerEnd - header);
        out += '\n';
        std::vector<bool> found(size_t(changes.lines.size()), false);
        QByteArray body;
        int keysEnd = 0; // in body: after the last key line
        for (int from = headerEnd + 1; from < next;) {
            const int end = lineEnd(from);
            const QByteArray line = view(from, end);
            const QByteArray key = iniKey(line);
            const auto entry = key.isEmpty() ? changes.keys.cend() : changes.keys.constFind(key);
            if (entry != changes.keys.cend()) {
                body += changes.lines.at(entry.value());
                found[size_t(entry.value())] = true;
            } else {
                body += line;
            }
            body += '\n';
            if (!key.isEmpty()) {
                keysEnd = int(body.size());
            }
            from = end + 1;
        }
        QByteArray missing;
        for (int i = 0; i < changes.lines.size(); ++i) {
            if (!found[size_t(i)]) {
                missing += changes.lines.at(i);
                missing += '\n';
            }
        }
        body.insert(keysEnd, missing);
        out += body;
        header = next;
    }
    for (int i = 0; i < sections.size(); ++i) {
        if (present[size_t(i)]) {
            continue;
        }
        if (!out.isEmpty() && !out.endsWith('\n')) {
            out += '\n';
        }
        if (!out.isEmpty() && !out.endsWith("\n\n")) {
            out += '\n';
        }
        out += sections.at(i).header;
        out += '\n';
        for (const QByteArray &line : sections.at(i).lines) {
            out += line;
            out += '\n';
        }
    }

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        return false;
    }
    const QDateTime before = storedState().modified;
    if (before.isValid() && QFileInfo(path).lastModified() <= before) {
        QFile touched(path);
        if (touched.open(QIODevice::ReadWrite)) {
            touched.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime);
        }
    }
    return true;
}

// The INI text QSettings makes of what write puts into it.
template<typename Write>
QByteArray iniText(Write write)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return {};
    }
    const QString path = dir.filePath(QStringLiteral("update.conf"));
    {
        QSettings scratch(path, QSettings::IniFormat);
        write(scratch);
        scratch.sync();
        if (scratch.status() != QSettings::NoError) {
            return {};
        }
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
        readFrom(settings);
    }
    rememberFile(userSettingsPath(), config().filters);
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
    record.showTimeline = settings.value(QStringLiteral("Show timeline"), true).toBool();
    record.timelineLogScale = settings.value(QStringLiteral("Timeline logarithmic scale"), false).toBool();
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
    record.mainLogPathSet = settings.contains(keyMainLogPath);
    record.mainLogPath = settings.value(keyMainLogPath, SystemPaths::mainLog()).toString();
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
    const Config &record = config();
    const QString path = userSettingsPath();
    bool written = false;
    if (fileAsRemembered(path)) {
        // Only the filters that differ from the file's are written; with thousands of
        // saved filters, writing them all at every exit took seconds and hundreds of MB.
        const QList<FilterPack> &stored = storedState().filters;
        QList<int> changed;
        for (int i = 0; i < record.filters.size(); ++i) {
            if (i >= stored.size() || !storedAlike(record.filters.at(i), stored.at(i))) {
                changed.append(i);
            }
        }
        const bool filtersChanged = !changed.isEmpty() || record.filters.size() != stored.size();
        const QByteArray update = iniText([&](QSettings &settings) {
            writeSmallGroups(settings, record);
            if (filtersChanged) {
                writeFilters(settings, record.filters, changed);
            }
        });
        written = !update.isEmpty() && mergeIniFile(path, update);
    }
    if (!written) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
        writeTo(settings);
        settings.sync();
    }
    rememberFile(path, record.filters);
    Q_EMIT configWritten();
}

void ConfigHandler::writeTo(QSettings &settings)
{
    const Config &record = config();
    writeSmallGroups(settings, record);
    QList<int> all;
    all.reserve(record.filters.size());
    for (int i = 0; i < record.filters.size(); ++i) {
        all.append(i);
    }
    writeFilters(settings, record.filters, all);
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

void ConfigHandler::setMainLogPath(const QString &path)
{
    config().mainLogPath = path;
    config().mainLogPathSet = true;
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
